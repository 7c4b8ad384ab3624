// The leaderboard as a web page: what GET /leaderboard answers, built from the store's rows
// with every name escaped, so a player's name can never be markup in someone's browser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/store.h"

namespace server {

// The text with &, <, >, " and ' written as HTML's character references.
std::string html_escaped(std::string_view text);

// A whole HTML document: a table of place, name, rating and games, one row a leader in
// the order given (best first).
std::string leaderboard_page(const std::vector<leader_row>& leaders);

}  // namespace server
