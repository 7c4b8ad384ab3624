// The leaderboard page: a small HTML document of its own, no script and no outside
// resource, readable without the game.
#include "server/leaderboard_page.h"

#include <algorithm>
#include <cmath>

namespace server {

// One pass over the input, so the & of a reference just written is not escaped again: <b> becomes
// &lt;b&gt;. Both quotes are covered, so the result also fits inside a quoted attribute.
std::string html_escaped(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        case '\'': s += "&#39;"; break;
        default: s += c;
        }
    }
    return s;
}

// Rows are neither sorted nor cut here. Only the name goes through html_escaped, the other cells
// being numbers made by to_string.
std::string leaderboard_page(const std::vector<leader_row>& leaders) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Kalvora! leaderboard</title>\n"
        "<style>body{font-family:sans-serif;margin:2em}td,th{padding:0.2em 1em;text-align:left}"
        "td.n{text-align:right}</style>\n</head>\n<body>\n<h1>Leaderboard</h1>\n";
    if (leaders.empty()) {
        page += "<p>Nobody has played a rated match yet.</p>\n";
    } else {
        page += "<table>\n<tr><th>Place</th><th>Name</th><th>Rating</th><th>Games</th></tr>\n";
        long place = 0;
        for (const leader_row& row : leaders) {
            // Rounded and clamped as the lobby's shown_rating does, so page and notices show the
            // same number: 1499.5 gives 1500, and -3.2 gives 0.
            const long rating = std::clamp(std::lround(row.rating), 0L, static_cast<long>(net::MAX_RATING));
            // Places count rows from 1, so equal ratings still get different places.
            page += "<tr><td class=\"n\">" + std::to_string(++place) + "</td><td>" + html_escaped(row.name) +
                    "</td><td class=\"n\">" + std::to_string(rating) + "</td><td class=\"n\">" +
                    std::to_string(row.games) + "</td></tr>\n";
        }
        page += "</table>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace server
