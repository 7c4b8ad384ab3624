// The literal depth-first search over continuous moves, used only to check the game's search.
#include "tests/reference_search.h"

namespace reference {
namespace {

// Everything one search works with, so that nothing is shared with the game's records.
struct context {
    // Entry 0 is kept for the summary (landing row, landing column, number of steps); the steps
    // themselves start at entry 1.
    elem path[PATH_ENTRIES];  // the path under construction, like M
    // Index of the step being tried, from 1, so when a path lands it is also the path's length.
    int depth;                // like ind
    bool avoid_closed;
    std::int64_t node_limit;
    outcome* out;
};

// 1 when exactly seven of the point's eight segments are free.
int closed_point(const punct& p) {
    // Callers count before they mark the step that enters the point. Marked first, a point with
    // all eight segments free would count seven and be refused.
    int free_count = 0;
    for (int d = 1; d <= 8; ++d)
        if (p.getV(d) == 0) ++free_count;
    return free_count == 7 ? 1 : 0;
}

// 1 when the finished path summarised in `cand` is strictly better than `kept`.
int better(const elem& cand, const elem& kept) {
    // Smaller row first, then the column nearer to 5, then more steps. On the same row, column 4
    // in 6 steps beats column 6 in 2, both being one away from 5. A full tie returns 0, so the
    // path found first stays.
    if (cand.x < kept.x) return 1;
    if (cand.x == kept.x && modul(cand.y - 5) < modul(kept.y - 5)) return 1;
    if (cand.x == kept.x && modul(cand.y - 5) == modul(kept.y - 5) && cand.dir > kept.dir) return 1;
    return 0;
}

void visit(context& ctx, int row, int col) {
    // Matters for the start point, as the recursion enters only touched points: a path coming back
    // to the start must be able to go on from it, not end there.
    v[row][col].setHIT(1);
    for (int i = 1; i <= 8; ++i) {
        if (v[row][col].getV(i) != 0) continue;
        if (ctx.avoid_closed && closed_point(v[row + dl[i]][col + dc[i]]) == 1) continue;
        // Tested before the step is marked, so this level has nothing to undo when it gives up.
        if (ctx.out->nodes >= ctx.node_limit) {
            ctx.out->finished = false;
            return;
        }
        ++ctx.out->nodes;
        const int unde = opposite(i);
        v[row][col].setV(1, i);
        v[row + dl[i]][col + dc[i]].setV(1, unde);
        ctx.path[ctx.depth] = {row, col, i};
        if (v[row + dl[i]][col + dc[i]].getHIT() == 0) {
            ++ctx.out->paths;
            ctx.path[0] = {row + dl[i], col + dc[i], ctx.depth};
            if (better(ctx.path[0], ctx.out->best[0]) == 1) {
                for (int j = 1; j <= ctx.path[0].dir; ++j) ctx.out->best[j] = ctx.path[j];
                ctx.out->best[0] = ctx.path[0];
            }
        } else {
            ctx.depth = ctx.depth + 1;
            // The depth of this recursion is bounded because every step on the current path keeps
            // its segment used until it is taken back.
            visit(ctx, row + dl[i], col + dc[i]);
            ctx.depth = ctx.depth - 1;
        }
        // Taken back before the test of finished below, so that a search stopped by the limit
        // still unwinds every level and leaves the segments as they were.
        v[row][col].setV(0, i);
        v[row + dl[i]][col + dc[i]].setV(0, unde);
        if (!ctx.out->finished) return;
    }
}

}  // namespace

outcome search(int row, int col, bool avoid_closed, std::int64_t node_limit) {
    outcome out{};
    // Stays as the summary when no path is finished; otherwise the first landing has to beat it
    // through better().
    out.best[0] = {NO_PATH, NO_PATH, NO_PATH};
    // Needed because out{} leaves it false, and visit would then return after its first step.
    out.finished = true;
    context ctx{};
    ctx.depth = 1;
    ctx.avoid_closed = avoid_closed;
    ctx.node_limit = node_limit;
    ctx.out = &out;
    visit(ctx, row, col);
    return out;
}

std::string path_error(const elem* path, int row, int col, bool avoid_closed) {
    const int n = path[0].dir;
    // Checked before any entry is read: steps occupy 1 to PATH_ENTRIES - 1.
    if (n < 1 || n >= PATH_ENTRIES) return "no path: " + std::to_string(n) + " steps";
    const int start_hit = v[row][col].getHIT();
    v[row][col].setHIT(1);
    std::string error;
    int r = row, c = col, taken = 0;
    for (int k = 1; k <= n && error.empty(); ++k) {
        const elem& s = path[k];
        const std::string at = "step " + std::to_string(k) + ": ";
        // The order of these tests matters: the direction must be known to lie in 1 to 8 before it
        // indexes dl and dc.
        if (s.x != r || s.y != c)
            error = at + "does not leave the point the path reached";
        else if (s.dir < 1 || s.dir > 8)
            error = at + "direction " + std::to_string(s.dir);
        else if (v[r][c].getV(s.dir) != 0)
            error = at + "segment not free";
        else if (avoid_closed && closed_point(v[r + dl[s.dir]][c + dc[s.dir]]) == 1)
            error = at + "enters a refused point";
        if (!error.empty()) break;
        // Marking each step as it is walked makes a second use of the same segment fail as
        // "segment not free".
        v[r][c].setV(1, s.dir);
        v[r + dl[s.dir]][c + dc[s.dir]].setV(1, opposite(s.dir));
        // Set before the landing is judged, so a step that fails there is still taken back.
        taken = k;
        r += dl[s.dir];
        c += dc[s.dir];
        const bool last = k == n;
        // The last step must land untouched and the others touched, so an error is exactly when
        // the two flags are equal.
        if (last == (v[r][c].getHIT() != 0))
            error = at + (last ? "lands on a touched point" : "stops on an untouched point");
    }
    if (error.empty() && (path[0].x != r || path[0].y != c)) error = "summary names another landing point";
    // Take the steps back off, last first.
    for (int k = taken; k >= 1; --k) {
        const elem& s = path[k];
        v[s.x][s.y].setV(0, s.dir);
        v[s.x + dl[s.dir]][s.y + dc[s.dir]].setV(0, opposite(s.dir));
    }
    // Unlike search, this also restores the start point's touched mark.
    v[row][col].setHIT(start_hit);
    return error;
}

}  // namespace reference
