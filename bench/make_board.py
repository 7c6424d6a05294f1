#!/usr/bin/env python3
"""Writes a synthetic board for the benchmark: VOLTALLY.CFG, the directory list
DIR.LST and the listings DIR1 to DIRn, each of N lines in the usual layout.

    make_board.py FOLDER N [--dirs D] [--seed S]

Sizes are drawn so that no directory's byte sum reaches 2**31: past 32 bits
the scan of a directory ends early, and the benchmark wants every listing read
to its end. The script checks that and refuses a board that breaks it.
"""

import argparse
import os
import random
import sys

COUNTED = ["ZIP", "EXE", "LZH", "GIF", "ARC", "COM", "PAK", "PCX"]
OTHERS = ["TXT", "DOC", "ARJ", "BAT", "DAT", "NFO", "ZOO", "BMP"]
LONG_MAX = 2**31 - 1
LARGEST_SIZE = 99_999
CONTINUATION_EVERY = 7  # about one line in seven is a continuation line
COUNTED_SHARE = 0.7  # of the file lines

STEMS = ["TELIX", "QMODEM", "DSZ", "PKZ", "LHA", "GRAF", "GAME", "CHESS", "DOOR",
         "UTIL", "EDIT", "VIEW", "FONT", "MAIL", "NEWS", "SCAN", "TREK", "ROGUE"]
WORDS = ("terminal program test drive protocol driver archive utility picture "
         "viewer game board door editor fonts collection shareware update "
         "version registered scanner demo graphics sound driver mouse disk "
         "cache menu system tool kit library source code").split()
DATES = ["%02d-%02d-9%d" % (m, d, y) for m in range(1, 13) for d in (1, 9, 15, 22, 28)
         for y in (0, 1, 2)]


def largest_size(lines):
    """The largest size drawn for listings of `lines` lines: the expected byte
    sum stays near 1.5e9, far enough below 2**31 for the spread of the draw."""
    expected_per_size = lines * (1 - 1 / CONTINUATION_EVERY) * COUNTED_SHARE / 2
    return max(1, min(LARGEST_SIZE, int(1.5e9 / expected_per_size)))


def make_descriptions(rng, count):
    return [" ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 8))).capitalize()
            for _ in range(count)]


def write_listing(path, number, lines, rng, descriptions):
    top = largest_size(lines)
    header = ["=====[ Dir %d Synthetic Files ]" % number + "=" * 40,
              "NAME             SIZE    DATE    DESCRIPTION", ""]
    out = header[:lines]
    count = 0
    total = 0
    randint, choice, random_ = rng.randint, rng.choice, rng.random
    for i in range(len(out), lines):
        if i % CONTINUATION_EVERY == 0:
            out.append(" " * 31 + "| " + choice(descriptions))
            continue
        extension = choice(COUNTED) if random_() < COUNTED_SHARE else choice(OTHERS)
        name = "%s.%s" % ((choice(STEMS) + str(randint(0, 999)))[:8], extension)
        size = randint(1, top)
        if extension in COUNTED:
            count += 1
            total += size
        out.append("%-12s %8d  %s  %s" % (name, size, choice(DATES), choice(descriptions)))
    with open(path, "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("ascii"))
    return count, total


def record(name, description):
    return (name.ljust(30) + " " * 30 + description.ljust(35)).encode("ascii") + b"\x01"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("lines", type=int, help="lines per listing")
    parser.add_argument("--dirs", type=int, default=64, help="directories (1 to 64)")
    parser.add_argument("--seed", type=int, default=1992)
    args = parser.parse_args()
    if not 1 <= args.dirs <= 64 or args.lines < 0:
        parser.error("--dirs must be 1 to 64 and lines at least 0")

    os.makedirs(args.folder, exist_ok=True)
    rng = random.Random(args.seed)
    descriptions = make_descriptions(rng, 500)
    records = []
    for number in range(1, args.dirs + 1):
        count, total = write_listing(os.path.join(args.folder, "DIR%d" % number), number,
                                     args.lines, rng, descriptions)
        if total > LONG_MAX:
            sys.exit("DIR%d sums to %d bytes, past 32 bits; use fewer lines" % (number, total))
        records.append(record("DIR%d" % number, "Synthetic files %d" % number))
    with open(os.path.join(args.folder, "DIR.LST"), "wb") as f:
        f.write(b"".join(records))
    with open(os.path.join(args.folder, "VOLTALLY.CFG"), "wb") as f:
        f.write(b"DIR.LST\r\n")


if __name__ == "__main__":
    main()
