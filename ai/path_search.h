// The computer's choice of move: the path records, the comparison of finished paths and
// the neighbour test, with the constants of the rule they apply. The search that fills
// the records is in ai/search_engine.h.
#pragma once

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
// The column a landing is measured against, nearer being better: the pitch's centre column.
constexpr int MIDDLE_COL = CENTRE_COL;
// A point with exactly this many free segments is one the search never steps onto.
constexpr int FREE_SEGMENTS_OF_A_CLOSED_POINT = 7;

// The path under construction.
extern elem M[PATH_ENTRIES];
// The best path found so far in the current search.
extern elem Best[PATH_ENTRIES];
// Number of the step under trial: 1 before and after a search.
extern int ind;

// 1 when the path summarised in M[0] is strictly better than Best[0].
int best();
// 1 when exactly seven of the point's eight segments are free (the search avoids it).
int inchis(punct X);
