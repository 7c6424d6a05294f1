#!/usr/bin/env python3
"""Writes a synthetic board for the benchmark: VOLTALLY.CFG, the directory list
DIR.LST, the listings DIR1 to DIRn, and EXPECTED, one line "DIRn COUNT BYTES"
per listing with the figures voltally must report for it, worked out from the
bytes written.

    make_board.py FOLDER N [--dirs D] [--seed S]       listings of N usual lines (D to 341)
    make_board.py FOLDER --hard KIND [--dirs D] [--bytes B] [--seed S]

A hard listing holds about B bytes (16 MB unless told; 4 listings unless
told) of one kind of line that is hard to scan:
    dots    75 "." bytes
    nuls    "A.ZIP" then 73 NUL bytes
    commas  a counted name and a size, then 71 commas in all
    tabs    the same with tabs
    empty   nothing (the listing is CR LF after CR LF)
    long    30,000 bytes ending in ".ZIP"
    near    near misses of the extensions, several a line (".ZI ", ".EXF",
            ".GI.", ".zip", ...), with one line in 50 naming a counted file
Every line ends in CR LF, and every hard listing ends with one counted line,
so that its figures show whether it was read to its end.

The figures follow the reading rules: lines end at CR (CR LF taken together),
NUL bytes are dropped, a line counts when it holds ".ZIP", ".EXE", ".LZH",
".GIF", ".ARC", ".COM", ".PAK" or ".PCX", and its size is the numeric value of
columns 16 to 21. The script refuses a board those rules alone do not settle
(a lone LF, a Ctrl-Z, a size field that is not a plain whole number) or that
voltally would not read to its end: a line over 32,766 bytes raises an error,
and a byte sum past 2**31 - 1 ends the scan.
"""

import argparse
import functools
import os
import random
import re
import sys

COUNTED = ["ZIP", "EXE", "LZH", "GIF", "ARC", "COM", "PAK", "PCX"]
OTHERS = ["TXT", "DOC", "ARJ", "BAT", "DAT", "NFO", "ZOO", "BMP"]
LONG_MAX = 2**31 - 1
LONGEST_LINE = 32766
LARGEST_SIZE = 99_999
CONTINUATION_EVERY = 7  # about one line in seven is a continuation line
COUNTED_SHARE = 0.7  # of the file lines
POOL = 8192  # distinct usual lines per board, drawn from at random

STEMS = ["TELIX", "QMODEM", "DSZ", "PKZ", "LHA", "GRAF", "GAME", "CHESS", "DOOR",
         "UTIL", "EDIT", "VIEW", "FONT", "MAIL", "NEWS", "SCAN", "TREK", "ROGUE"]
WORDS = ("terminal program test drive protocol driver archive utility picture "
         "viewer game board door editor fonts collection shareware update "
         "version registered scanner demo graphics sound driver mouse disk "
         "cache menu system tool kit library source code").split()
DATES = ["%02d-%02d-9%d" % (m, d, y) for m in range(1, 13) for d in (1, 9, 15, 22, 28)
         for y in (0, 1, 2)]
# Near misses: a counted extension cut short, one letter off, or in lower case.
NEAR_MISSES = [b".ZI ", b".EXF", b".LZ", b".GI.", b".ARK", b".CO", b".PA", b".PCY",
               b".ZIQ", b".EX", b".LZG", b".GIX", b".AR", b".COP", b".PAC", b".PC",
               b".zip", b".Exe", b".ZI", b".gif", b".Z", b"."]
HARD_KINDS = ["dots", "nuls", "commas", "tabs", "empty", "long", "near"]


# ---------------------------------------------------------------- figures

@functools.lru_cache(maxsize=None)
def size_value(field):
    """The numeric value of a size field, for the fields this script writes:
    blanks, tabs, LFs and CRs are passed over, then an optional sign and digits
    with at most one point, ended by any other byte. Raises ValueError for a
    value this does not model (exponents, type characters, "&" forms, a
    fraction), so that no board goes out with figures that are guessed."""
    text = field.translate(None, b" \t\n\r")
    if text.isdigit():
        return int(text)
    if text.startswith(b"&"):
        raise ValueError("size field %r: base form" % field)
    number = re.match(rb"([+-]?)(\d*)(?:\.(\d*))?", text)
    stop = text[number.end():number.end() + 1]
    if stop and stop in b"EeDd&%":
        raise ValueError("size field %r: exponent or type character" % field)
    whole, fraction = number.group(2), number.group(3) or b""
    if fraction.strip(b"0"):
        raise ValueError("size field %r: not a whole number" % field)
    value = int(whole or b"0")
    return -value if number.group(1) == b"-" else value


def longest_line(data):
    """The length of the longest line, or 0 when none reaches half the limit.
    A line past the limit holds a whole aligned block of half its length with
    no CR in it, so only lines around such blocks are measured: splitting the
    data would make millions of objects of an "empty" listing."""
    step = (LONGEST_LINE + 1) // 2
    longest = 0
    for block in range(0, len(data), step):
        if data.find(b"\r", block, block + step) < 0:
            start = data.rfind(b"\r", 0, block) + 1
            end = data.find(b"\r", block)
            # A line after a CR starts with the LF of its CR LF.
            longest = max(longest, (end if end >= 0 else len(data)) - start - (start > 0))
    return longest


def figures(data):
    """(counted lines, byte sum) of one listing's bytes, by the reading rules."""
    if b"\x1a" in data:
        raise ValueError("a Ctrl-Z ends the data early")
    if data.count(b"\n") != data.count(b"\r\n") or b"\r\0" in data:
        raise ValueError("a line feed not right after a CR, or a NUL right after one")
    if data and not data.endswith(b"\r\n"):
        raise ValueError("the last line has no CR LF")
    longest = longest_line(data)
    if longest > LONGEST_LINE:
        raise ValueError("a line of %d bytes" % longest)
    text = data.replace(b"\0", b"")
    starts = set()
    for extension in COUNTED:
        needle = b"." + extension.encode()
        at = text.find(needle)
        while at >= 0:
            starts.add(text.rfind(b"\r", 0, at) + 1)
            at = text.find(needle, at + 1)
    total = 0
    for start in starts:
        if start:
            start += 1  # past the LF of the CR LF before
        end = text.find(b"\r", start)
        total += size_value(text[start + 15:min(start + 21, end)])
    return len(starts), total


# ---------------------------------------------------------------- usual boards

def largest_size(lines):
    """The largest size drawn for listings of `lines` lines: the expected byte
    sum stays near 1.5e9, far enough below 2**31 for the spread of the draw."""
    expected_per_size = max(lines, 1) * (1 - 1 / CONTINUATION_EVERY) * COUNTED_SHARE / 2
    return max(1, min(LARGEST_SIZE, int(1.5e9 / expected_per_size)))


def usual_pool(rng, lines):
    """POOL lines in the usual layout (name, size ending at column 21, date,
    description), one in seven a continuation line."""
    top = largest_size(lines)
    descriptions = [" ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 8))).capitalize()
                    for _ in range(500)]
    pool = []
    for i in range(POOL):
        if i % CONTINUATION_EVERY == 0:
            pool.append(" " * 31 + "| " + rng.choice(descriptions))
            continue
        extension = rng.choice(COUNTED) if rng.random() < COUNTED_SHARE else rng.choice(OTHERS)
        name = "%s.%s" % ((rng.choice(STEMS) + str(rng.randint(0, 999)))[:8], extension)
        pool.append("%-12s %8d  %s  %s" % (name, rng.randint(1, top), rng.choice(DATES),
                                           rng.choice(descriptions)))
    return [line.encode("ascii") for line in pool]


def text(lines):
    return b"".join(line + b"\r\n" for line in lines)


def usual_listing(rng, number, lines, pool):
    header = [b"=====[ Dir %d Synthetic Files ]" % number + b"=" * 40,
              b"NAME             SIZE    DATE    DESCRIPTION", b""][:lines]
    return text(header + rng.choices(pool, k=lines - len(header)))


# ---------------------------------------------------------------- hard boards

def sized_lines(rng, count, make, top):
    return text(make(b"%6d" % size) for size in rng.choices(range(top + 1), k=count))


def near_miss_text(rng, length):
    parts, size = [], 0
    while size < length:
        part = rng.choice(NEAR_MISSES) + rng.choice([b" ", b" ", b",", b"-", b"/"])
        parts.append(part)
        size += len(part)
    return b"".join(parts)[:length]


def hard_listing(rng, kind, target):
    """About `target` bytes of lines of `kind` (see the docstring); sizes are
    kept small enough for the byte sum to stay in 31 bits. Lines all alike are
    repeated, not joined: a join of millions of lines takes gigabytes."""
    if kind == "dots":
        return (b"." * 75 + b"\r\n") * (target // 77)
    if kind == "nuls":
        return (b"A.ZIP" + b"\0" * 73 + b"\r\n") * (target // 80)
    if kind in ("commas", "tabs"):
        fill = b"," if kind == "commas" else b"\t"
        return sized_lines(rng, target // 84, lambda size: b"A.ZIP" + fill * 10 + size + fill * 61,
                           9_999)
    if kind == "empty":
        return b"\r\n" * (target // 2)
    if kind == "long":
        fillers = [" ".join(rng.choice(WORDS) for _ in range(6000)).encode()[:29974]
                   for _ in range(16)]
        return sized_lines(rng, target // 30002,
                           lambda size: b"%-15s%s %s.ZIP" % (b"LONG.TXT", size, rng.choice(fillers)),
                           LARGEST_SIZE)
    if kind == "near":
        names = [b"%-12s" % (near_miss_text(rng, 6).replace(b" ", b"_") + b".TXT")
                 for _ in range(64)]
        counted = [b"%-12s" % ("FILE%d.%s" % (i, rng.choice(COUNTED))).encode() for i in range(64)]
        texts = [near_miss_text(rng, 52) for _ in range(1024)]
        return sized_lines(rng, target // 77, lambda size: b"%s %s  %s" % (
            rng.choice(counted) if rng.random() < 0.02 else rng.choice(names),
            b"%8s" % size.strip(), rng.choice(texts)), LARGEST_SIZE)
    raise ValueError("no hard kind %r" % kind)


# ---------------------------------------------------------------- the board

def record(name, description):
    return (name.ljust(30) + " " * 30 + description.ljust(35)).encode("ascii") + b"\x01"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("lines", type=int, nargs="?", help="lines per listing")
    parser.add_argument("--hard", choices=HARD_KINDS, help="listings hard to scan instead")
    parser.add_argument("--dirs", type=int,
                        help="directories (1 to 341, 64 for the figures checks; 64, or 4 for --hard)")
    parser.add_argument("--bytes", type=int, default=16_000_000, help="bytes per hard listing")
    parser.add_argument("--seed", type=int, default=1992)
    args = parser.parse_args()
    if (args.lines is None) == (args.hard is None):
        parser.error("give either N or --hard KIND")
    dirs = args.dirs or (4 if args.hard else 64)
    if not 1 <= dirs <= 341 or (args.lines or 0) < 0:
        parser.error("--dirs must be 1 to 341 and N at least 0")

    os.makedirs(args.folder, exist_ok=True)
    rng = random.Random(args.seed)
    pool = None if args.hard else usual_pool(rng, args.lines)
    records, expected = [], []
    for number in range(1, dirs + 1):
        if args.hard:
            data = hard_listing(rng, args.hard, args.bytes) + b"%-15s%6d  the last line\r\n" % (
                b"LAST.ZIP", 1000 + number)
            description = "Hard %s %d" % (args.hard, number)
        else:
            data = usual_listing(rng, number, args.lines, pool)
            description = "Synthetic files %d" % number
        name = "DIR%d" % number
        try:
            count, total = figures(data)
        except ValueError as fault:
            sys.exit("%s: %s" % (name, fault))
        if not -LONG_MAX <= total <= LONG_MAX:
            sys.exit("%s sums to %d bytes, past 32 bits; use fewer lines" % (name, total))
        with open(os.path.join(args.folder, name), "wb") as f:
            f.write(data)
        records.append(record(name, description))
        expected.append("%s %d %d\n" % (name, count, total))
    with open(os.path.join(args.folder, "DIR.LST"), "wb") as f:
        f.write(b"".join(records))
    with open(os.path.join(args.folder, "VOLTALLY.CFG"), "wb") as f:
        f.write(b"DIR.LST\r\n")
    with open(os.path.join(args.folder, "EXPECTED"), "w") as f:
        f.writelines(expected)


if __name__ == "__main__":
    main()
