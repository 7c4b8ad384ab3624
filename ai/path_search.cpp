// The path records and the two rules of the computer's choice: which finished path is
// better, and which points the search refuses to enter.
#include "ai/path_search.h"

elem M[PATH_ENTRIES];
elem Best[PATH_ENTRIES];
int ind;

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
