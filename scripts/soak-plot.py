#!/usr/bin/python3
"""Plots a soak's samples (soak.csv of tests/e2e/test_soak.py): one PNG per
count over the soak's time, and all of them in one (soak.png), into a
folder. Debian's python3-matplotlib.

Usage: soak-plot.py SOAK.csv FOLDER
"""
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# column: (title, unit, divisor)
COUNTS = {
    "private_bytes": ("Private bytes (Windows' count)", "KiB", 1024),
    "handles": ("Kernel handles", "handles", 1),
    "gdi": ("GDI objects", "objects", 1),
    "user": ("USER objects (under Wine: windows of the process)", "objects", 1),
    "threads": ("Threads", "threads", 1),
    "linux_private_kib": ("Private memory of the Linux process", "KiB", 1),
}


def main(path, folder):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    if not rows:
        print(f"{path}: no samples", file=sys.stderr)
        return 1
    minutes = [float(r["seconds"]) / 60 for r in rows]
    third = minutes[-1] / 3

    def draw(ax, column):
        title, unit, divisor = COUNTS[column]
        # A count the probe could not read is a gap in the line.
        values = [float(r[column]) / divisor if r[column] else float("nan") for r in rows]
        ax.plot(minutes, values, marker=".", linewidth=1)
        for x in (third, 2 * third):
            ax.axvline(x, color="grey", linestyle=":", linewidth=1)
        ax.set_title(title)
        ax.set_xlabel("minutes since sampling began (dotted: the thirds)")
        ax.set_ylabel(unit)
        ax.ticklabel_format(axis="y", useOffset=False, style="plain")

    def save(fig, name):
        fig.tight_layout()
        out = os.path.join(folder, name)
        fig.savefig(out)
        plt.close(fig)
        print(out)

    for column in COUNTS:
        fig, ax = plt.subplots(figsize=(8, 3.2), dpi=100)
        draw(ax, column)
        save(fig, f"soak-{column}.png")
    fig, axes = plt.subplots(len(COUNTS), 1, figsize=(8, 3.2 * len(COUNTS)), dpi=100)
    for ax, column in zip(axes, COUNTS):
        draw(ax, column)
    save(fig, "soak.png")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
