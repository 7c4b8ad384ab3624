// The computer's search: every continuous move open to the ball, depth first, keeping
// the best by landing row, then nearness to the middle column, then length.
#pragma once

#include <cstdint>

#include "board/grid.h"

// One entry of a path record: in entries 1..n a step {row left, column left, direction};
// in entry 0 the summary {landing row, landing column, number of steps}.
struct elem {
    int x;
    int y;
    int dir;
};

// Entries of a path record: the summary and room for the longest possible path.
constexpr int PATH_ENTRIES = GRID_SEGMENTS + 1;
// The summary value a search starts from; any real path beats it.
constexpr int NO_PATH = 9999999;

// The path under construction.
extern elem M[PATH_ENTRIES];
// The best path found so far in the current search.
extern elem Best[PATH_ENTRIES];
// Number of the step under trial: 1 before and after a search.
extern int ind;

// Tries every step from the point (xm, ym) the path has reached, recursively.
void back(int xm, int ym);
// The same search with the inchis restriction lifted: the computer's fallback when the
// ordinary search finds no path at all.
void back_unrestricted(int xm, int ym);
// 1 when the path summarised in M[0] is strictly better than Best[0].
int best();
// 1 when exactly seven of the point's eight segments are free (the search avoids it).
int inchis(punct X);

// Steps a search may try before it stops and the best path found so far is played. Counted
// in steps, not time, so the choice never depends on the machine; boards met in play stay
// far below it.
constexpr std::int64_t SEARCH_NODE_LIMIT = 60'000;

// What the last back() or back_unrestricted() did.
struct search_report {
    std::int64_t nodes;  // tentative steps set on the board
    bool stopped;        // true when SEARCH_NODE_LIMIT ended it early
};

// The report of the last search.
search_report last_search();

// Number of continuous moves open from (row, col) under the search's own step rules (inchis
// applied), all of them counted; leaves the board as it was, the start point touched.
std::int64_t count_continuous_moves(int row, int col);
