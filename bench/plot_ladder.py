#!/usr/bin/env python3
"""Draws the rating ladder's table as a PNG: each player's Elo rating with its 95 % interval.

    plot_ladder.py LADDER.csv LADDER.png [SUBTITLE]

The CSV is the one bench/rating_ladder writes (player,rating,low,high,matches,...). The plot is
made with matplotlib, from Debian's python3-matplotlib (scripts/install_deps.sh installs it).
"""
import csv
import sys


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        import matplotlib
    except ImportError:
        print("plot_ladder: matplotlib is not installed: install the Debian package "
              "python3-matplotlib (scripts/install_deps.sh does); no picture written",
              file=sys.stderr)
        return 3
    matplotlib.use("Agg")  # no display: straight to a file
    import matplotlib.pyplot as plt

    with open(sys.argv[1], newline="") as f:
        rows = list(csv.DictReader(f))
    if not rows:
        print("plot_ladder: no players in " + sys.argv[1], file=sys.stderr)
        return 1
    # Weakest at the bottom, strongest at the top.
    rows.sort(key=lambda r: float(r["rating"]))
    names = [r["player"] for r in rows]
    rating = [float(r["rating"]) for r in rows]
    below = [float(r["rating"]) - float(r["low"]) for r in rows]
    above = [float(r["high"]) - float(r["rating"]) for r in rows]

    fig, ax = plt.subplots(figsize=(8, 0.55 * len(rows) + 1.6), dpi=100)
    ax.errorbar(rating, range(len(rows)), xerr=[below, above], fmt="o", color="#1f4e79",
                ecolor="#6a9fd4", elinewidth=3, capsize=5)
    for y, r in enumerate(rating):
        ax.annotate(f"{r:.0f}", (r, y), textcoords="offset points", xytext=(0, 8), ha="center",
                    fontsize=9)
    ax.set_yticks(range(len(rows)))
    ax.set_yticklabels(names)
    ax.set_ylim(-0.7, len(rows) - 0.3)
    ax.axvline(0, color="#999999", linewidth=0.8)
    ax.set_xlabel("Elo rating (random player at 0), with its 95 % interval")
    title = "Kalvora! computer levels and reference players"
    if len(sys.argv) == 4:
        title += "\n" + sys.argv[3]
    ax.set_title(title)
    ax.grid(axis="x", linestyle=":", linewidth=0.6)
    fig.tight_layout()
    fig.savefig(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
