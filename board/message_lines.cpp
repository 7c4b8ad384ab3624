// Message layout: words placed greedily on lines; paths broken after their separators and,
// when the message is still too long or a piece too wide, shortened in the middle.
#include "board/message_lines.h"

#include <algorithm>
#include <cstddef>

#include "gfx/graphics2.h"

namespace {

constexpr const char* ELLIPSIS = "...";

bool fits(const std::string& s, int width) { return textwidth(s.c_str()) <= width; }

bool is_path(const std::string& word) { return word.find('/') != std::string::npos; }

// The pieces a path may break into: each up to and including a '/', then the rest.
std::vector<std::string> path_pieces(const std::string& path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        pieces.push_back(path.substr(start, slash + 1 - start));
        start = slash + 1;
    }
    if (start < path.size()) pieces.push_back(path.substr(start));
    return pieces;
}

// Keeps the head and tail of s around "...", as much as fits in `width`.
std::string cut_middle(const std::string& s, int width) {
    for (std::size_t keep = s.size(); keep > 0; --keep) {
        const std::size_t tail = keep / 2, head = keep - tail;
        std::string cut = s.substr(0, head) + ELLIPSIS + s.substr(s.size() - tail);
        if (fits(cut, width)) return cut;
    }
    return ELLIPSIS;
}

// Greedy layout: words joined by spaces while they fit; a word wider than a line breaks
// after its separators if it is a path, and a piece still too wide is cut in the middle.
std::vector<std::string> lay_out(const std::vector<std::string>& words, int width) {
    std::vector<std::string> lines;
    std::string current;
    auto place = [&](const std::string& piece, const char* joint) {
        const std::string joined = current.empty() ? piece : current + joint + piece;
        if (fits(joined, width)) {
            current = joined;
            return;
        }
        if (!fits(piece, width)) {
            // Too wide for any line: cut in the middle, on this line when a fair part of
            // it is left, else on a line of its own.
            const std::string lead = current.empty() ? "" : current + joint;
            const int room = width - textwidth(lead.c_str());
            if (!current.empty() && room >= width / 3) {
                current = lead + cut_middle(piece, room);
                return;
            }
            if (!current.empty()) lines.push_back(current);
            current = cut_middle(piece, width);
            return;
        }
        if (!current.empty()) lines.push_back(current);
        current = piece;
    };
    for (const std::string& word : words) {
        if (fits(word, width) || !is_path(word)) {
            place(word, " ");
            continue;
        }
        bool first = true;
        for (const std::string& piece : path_pieces(word)) {
            place(piece, first ? " " : "");
            first = false;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        if (end > i) words.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return words;
}

// A path with `drop` characters taken out of the middle of its directories and "..." in
// their place; the file name at its end goes last, once the directories are used up.
std::string shortened(const std::string& path, std::size_t drop) {
    if (drop == 0) return path;
    const std::size_t name_at = path.rfind('/') + 1;
    const std::string dirs = path.substr(0, name_at), name = path.substr(name_at);
    auto cut = [](const std::string& s, std::size_t n) {
        const std::size_t keep = s.size() - n, tail = keep / 2;
        return s.substr(0, keep - tail) + ELLIPSIS + s.substr(s.size() - tail);
    };
    if (drop <= dirs.size()) return cut(dirs, drop) + name;
    return ELLIPSIS + cut(name, std::min(drop - dirs.size(), name.size()));
}

}  // namespace

std::vector<std::string> message_lines(const std::string& text, int width, int max_lines) {
    const std::vector<std::string> original = split_words(text);
    std::vector<std::string> words = original;
    std::vector<std::size_t> dropped(words.size(), 0);
    std::vector<std::string> lines = lay_out(words, width);
    // Too many lines: the longest path, as it now stands, gives up one more character.
    while (static_cast<int>(lines.size()) > max_lines) {
        std::size_t longest = words.size();
        for (std::size_t i = 0; i < words.size(); ++i)
            if (is_path(original[i]) && dropped[i] < original[i].size() &&
                (longest == words.size() || words[i].size() > words[longest].size()))
                longest = i;
        if (longest == words.size()) break;  // nothing left to shorten
        words[longest] = shortened(original[longest], ++dropped[longest]);
        lines = lay_out(words, width);
    }
    return lines;
}
