#!/usr/bin/env python3
"""Writes points.data, the board every match starts from.

Run from anywhere:  python3 data/make_points.py  (writes data/points.data next to this script).

Each record is one line of 13 integers:
    row column touched x y  up up-right right down-right down down-left left up-left
with the eight segment flags 1 = closed, 0 = free. Records are grouped by row, top to bottom.

The choices this file makes:
  * Every segment that leaves play is closed at its end in play, so the ball can never leave
    the grid.
  * Every segment drawn as part of the outline is closed: the side lines (columns 1 and 9), the
    top and bottom lines outside the goal mouths (row 2 and row 12, columns 1..4 and 6..9), the
    goal sides (column 4 and column 6 between the goal row and the pitch) and the goal back
    lines (rows 1 and 13). The diagonals that would cut past a goal post into a goal from
    outside it (row 2 column 3 to row 1 column 4, and the like) are closed as well: they run
    outside the pitch.
  * The segments across the goal mouths stay free: row 2 and row 12 between columns 4 and 6,
    and from there into the goal (straight up or down, and diagonally into the goal box), so
    each goal can be entered from the pitch through its mouth.
  * The points on the drawn outline start touched, so a ball that lands on them moves on in
    the same turn (it bounces off the border): the whole of columns 1 and 9, rows 2 and 12
    apart from the middle of each goal mouth (column 5, which no drawn line touches), and
    the goal posts. The centre point starts touched too, as the ball's kick-off point. The six
    goal points start untouched: landing in a goal ends the turn, and the match.
  * The 18 records beyond the 105 points of play name the cells that surround the goals: row 1
    and row 13 beside each goal (columns 1..3 and 7..9), and row 0 and row 14 behind each goal
    (columns 4..6). They hold their own pixel position, are untouched and have every segment
    closed, so they read as walls if anything ever looks at them.
"""

import os

ROWS, COLS, CELL = 15, 11, 50
TOP_GOAL_ROW, BOTTOM_GOAL_ROW = 1, 13
GOAL_COLS = range(4, 7)
PITCH_ROWS, PITCH_COLS = range(2, 13), range(1, 10)
CENTRE = (7, 5)
MOUTH_COL = 5  # the middle of each goal mouth

# Directions 1..8 clockwise from up: row and column deltas.
DELTAS = {1: (-1, 0), 2: (-1, 1), 3: (0, 1), 4: (1, 1), 5: (1, 0), 6: (1, -1), 7: (0, -1), 8: (-1, -1)}


def in_play(r, c):
    if r in PITCH_ROWS:
        return c in PITCH_COLS
    return r in (TOP_GOAL_ROW, BOTTOM_GOAL_ROW) and c in GOAL_COLS


def on_outline(a, b):
    """True when the segment between points of play a and b runs along the drawn outline or
    outside the pitch past a goal post."""
    (r1, c1), (r2, c2) = sorted([a, b])
    # Side lines.
    if c1 == c2 and c1 in (1, 9):
        return True
    # Top and bottom lines, outside the goal mouths.
    if r1 == r2 and r1 in (2, 12):
        return not (c1 in GOAL_COLS and c2 in GOAL_COLS)
    # Goal back lines.
    if r1 == r2 and r1 in (TOP_GOAL_ROW, BOTTOM_GOAL_ROW):
        return True
    # Between a goal row and the pitch: the goal sides (straight along column 4 or 6) and the
    # diagonals that would enter the goal box from outside it.
    if {r1, r2} in ({1, 2}, {12, 13}):
        goal_end = a if a[0] in (TOP_GOAL_ROW, BOTTOM_GOAL_ROW) else b
        pitch_end = b if goal_end is a else a
        if pitch_end[1] not in GOAL_COLS:
            return True  # from outside the mouth
        if c1 == c2 and c1 in (4, 6):
            return True  # a goal side
    return False


def touched(r, c):
    if not in_play(r, c) or r in (TOP_GOAL_ROW, BOTTOM_GOAL_ROW):
        return 0
    if (r, c) == CENTRE:
        return 1
    if c in (1, 9):
        return 1
    if r in (2, 12):
        return 0 if c == MOUTH_COL else 1
    return 0


def flags(r, c):
    if not in_play(r, c):
        return [1] * 8
    out = []
    for d in range(1, 9):
        dr, dc = DELTAS[d]
        n = (r + dr, c + dc)
        out.append(1 if not in_play(*n) or on_outline((r, c), n) else 0)
    return out


def extra_cells():
    cells = [(TOP_GOAL_ROW, c) for c in (1, 2, 3, 7, 8, 9)]
    cells += [(BOTTOM_GOAL_ROW, c) for c in (1, 2, 3, 7, 8, 9)]
    cells += [(0, c) for c in GOAL_COLS] + [(ROWS - 1, c) for c in GOAL_COLS]
    return cells


def main():
    cells = [(r, c) for r in range(ROWS) for c in range(COLS) if in_play(r, c)] + extra_cells()
    cells.sort()  # grouped by row, left to right
    assert len(cells) == 123 and len(set(cells)) == 123
    lines = []
    last_row = None
    for r, c in cells:
        if last_row is not None and r != last_row:
            lines.append("")  # a blank line between rows, for the reader's eye only
        last_row = r
        nums = [r, c, touched(r, c), CELL * c, CELL * r] + flags(r, c)
        lines.append("%2d %2d  %d  %3d %3d   %s" % (nums[0], nums[1], nums[2], nums[3], nums[4],
                                                   " ".join(str(f) for f in nums[5:])))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "points.data")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
