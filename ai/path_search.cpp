// The computer's search over continuous moves: the path records, the comparison of
// finished paths, the neighbour test, and the depth-first enumeration itself.
#include "ai/path_search.h"

#include "ai/search_engine.h"

elem M[PATH_ENTRIES];
elem Best[PATH_ENTRIES];
int ind;

namespace {

// The middle column, the one a landing is measured against.
constexpr int MIDDLE_COL = 5;
// A point that has exactly this many free segments is one the search never enters.
constexpr int FREE_SEGMENTS_OF_A_CLOSED_POINT = 7;

search_report last{};

// One search from (row, col) into Best, under the step limit of real play.
void search_from(int row, int col, bool avoid_closed) {
    const search_detail::search_stats s =
        search_detail::run_search(row, col, avoid_closed, SEARCH_NODE_LIMIT);
    last = {s.nodes, s.stopped};
}

}  // namespace

int best() {
    if (M[0].x < Best[0].x) return 1;
    if (M[0].x != Best[0].x) return 0;
    const int cand = modul(M[0].y - MIDDLE_COL);
    const int kept = modul(Best[0].y - MIDDLE_COL);
    if (cand < kept) return 1;
    return cand == kept && M[0].dir > Best[0].dir ? 1 : 0;
}

int inchis(punct X) {
    int cate = 0;
    for (int d = 1; d <= 8; ++d)
        if (X.getV(d) == 0) ++cate;
    return cate == FREE_SEGMENTS_OF_A_CLOSED_POINT ? 1 : 0;
}

void back(int row, int col) { search_from(row, col, true); }

void back_unrestricted(int row, int col) { search_from(row, col, false); }

search_report last_search() { return last; }

std::int64_t count_continuous_moves(int row, int col) { return search_detail::count_paths(row, col, true); }
