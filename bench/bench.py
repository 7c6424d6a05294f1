#!/usr/bin/env python3
"""Times voltally on synthetic boards (see make_board.py) against what bounds
it and what an operator would use instead, and checks its figures first.

    bench.py compare VOLTALLY BOARD [--runs R]   report vs dd bs=512 vs mawk
    bench.py memory  VOLTALLY BOARD...           peak resident size per board
    bench.py growth  VOLTALLY BOARD... [--runs R] seconds per megabyte per board

voltally runs in a new session, so it has no controlling terminal and leaves
the caller's terminal alone; its report goes to a file. Every command runs
once untimed first, so that the page cache is warm and all start alike.
Exits 1 when voltally's figures differ from mawk's, 2 when a target is missed.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

# The figures an operator would get with one line of mawk: per listing, the
# lines naming a counted file and the sum of columns 16 to 21 of those lines.
MAWK_PROGRAM = (r'/\.(ZIP|EXE|LZH|GIF|ARC|COM|PAK|PCX)/ { n[FILENAME]++; '
                r's[FILENAME] += substr($0, 16, 6) } '
                r'END { for (i = 1; i < ARGC; i++) '
                r'printf "%s %d %d\n", ARGV[i], n[ARGV[i]], s[ARGV[i]] }')

# A directory line: number, 19 description bytes, byte subtotal, running byte
# total, file subtotal, running file total. A field that overflows starts
# with "%" and pushes the rest of the line to the right.
DIRECTORY_LINE = re.compile(
    rb"^(..)\) .{19} +(%?-?[\d,]+)  \( *(%?-?[\d,]+)\) +(%?-?[\d,]+)  \( *(%?-?[\d,]+)\)$")

DD_LIMIT = 1.25  # voltally / dd
MAWK_FACTOR = 3.0  # mawk / voltally
MEMORY_SLACK = 1024  # KiB
GROWTH_SPREAD = 1.20  # slowest / fastest seconds per megabyte


def listings(board):
    """The board's listing files in directory order, as make_board.py names them."""
    names = [n for n in os.listdir(board) if re.fullmatch(r"DIR\d+", n)]
    return sorted(names, key=lambda n: int(n[3:]))


def board_megabytes(board):
    return sum(os.path.getsize(os.path.join(board, n)) for n in listings(board)) / 1e6


def run(argv, cwd, stdout, new_session=False):
    """Runs argv to its end; returns (seconds, rusage peak resident KiB) of that
    child. The peak is no measure of a program that Python starts: Linux carries
    the forked Python's own size over the exec (see voltally_peak)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                             start_new_session=new_session)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("%s exited with %d" % (argv[0], child.returncode))
    return seconds, usage.ru_maxrss


class Commands:
    """The three commands over one board, each writing to its own scratch file."""

    def __init__(self, voltally, board, scratch):
        self.board = board
        self.files = listings(board)
        self.report = os.path.join(scratch, "report.txt")
        self.mawk_out = os.path.join(scratch, "mawk.txt")
        self.voltally = os.path.abspath(voltally)
        loop = "for f in %s; do dd if=$f bs=512 of=/dev/null status=none; done"
        self.dd_loop = ["sh", "-c", loop % " ".join(self.files)]
        # The same loop on no data: the part of the floor that is process start-up.
        self.dd_startup = ["sh", "-c", (loop % " ".join(self.files)).replace(
            "status=none", "count=0 status=none")]

    def voltally_run(self):
        with open(self.report, "wb") as out:
            return run([self.voltally], self.board, out, new_session=True)

    def voltally_peak(self):
        """Peak resident KiB of voltally alone, as GNU time reports it; time is a
        small program, so what its fork carries over the exec stays below
        voltally's own size."""
        peak_file = self.report + ".peak"
        with open(self.report, "wb") as out:
            run(["/usr/bin/time", "-f", "%M", "-o", peak_file, self.voltally], self.board, out,
                new_session=True)
        with open(peak_file) as lines:
            return int(lines.read().split()[-1])

    def dd_run(self):
        return run(self.dd_loop, self.board, subprocess.DEVNULL)

    def dd_startup_run(self):
        return run(self.dd_startup, self.board, subprocess.DEVNULL)

    def mawk_run(self):
        with open(self.mawk_out, "wb") as out:
            return run(["mawk", MAWK_PROGRAM] + self.files, self.board, out)


def report_figures(path):
    """(printed number, byte subtotal, running bytes, file subtotal, running files)
    of every directory line of the report."""
    figures = []
    with open(path, "rb") as f:
        for line in f.read().split(b"\r\n"):
            match = DIRECTORY_LINE.match(line)
            if match:
                figures.append(tuple(int(g.replace(b",", b"").lstrip(b"%"))
                                     for g in match.groups()))
    return figures


def wrap(value, bits):
    value &= (1 << bits) - 1
    return value - (1 << bits) if value >> (bits - 1) else value


def check(commands):
    """Compares every directory line of voltally's report with mawk's figures,
    the running totals included (32-bit sums, 16-bit file subtotal)."""
    figures = report_figures(commands.report)
    with open(commands.mawk_out) as f:
        expected = [line.split() for line in f]
    if len(figures) != len(expected):
        return ["%d directory lines in the report, %d listings" % (len(figures), len(expected))]
    faults = []
    running_bytes = running_files = 0
    for (name, count, total), got in zip(expected, figures):
        number, count, total = int(name[3:]), int(count), int(total)
        running_bytes = wrap(running_bytes + total, 32)
        running_files = wrap(running_files + wrap(count, 16), 32)
        want = (number, total, running_bytes, wrap(count, 16), running_files)
        if got != want:
            faults.append("%s: report %s, mawk %s" % (name, got, want))
    return faults


def verdict(met):
    return "met" if met else "MISSED"


def compare(args):
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        commands = Commands(args.voltally, args.board, scratch)
        contenders = [("voltally", commands.voltally_run), ("dd bs=512", commands.dd_run),
                      ("mawk", commands.mawk_run)]
        for _, command in contenders:
            command()  # warms the page cache
        faults = check(commands)
        if faults:
            print("voltally's figures differ from mawk's:\n  " + "\n  ".join(faults[:10]))
            return 1
        print("checked: %d directory lines, each equal to mawk's figures" %
              len(commands.files))

        times = {name: [] for name, _ in contenders}
        for round_ in range(args.runs):
            # Alternate, and turn the order each round so none always goes first.
            turn = contenders[round_ % 3:] + contenders[:round_ % 3]
            for name, command in turn:
                times[name].append(command()[0])
        startup = statistics.median(commands.dd_startup_run()[0] for _ in range(3))

    megabytes = board_megabytes(args.board)
    median = {name: statistics.median(t) for name, t in times.items()}
    print("board: %s, %d listings, %.1f MB; median of %d alternating runs" %
          (args.board, len(commands.files), megabytes, args.runs))
    for name, seconds in median.items():
        print("  %-10s %7.3f s  %7.1f MB/s   (runs %s)" %
              (name, seconds, megabytes / seconds,
               " ".join("%.3f" % t for t in times[name])))
    print("  (of the dd floor, %.3f s is starting its %d processes)" %
          (startup, len(commands.files)))
    to_dd = median["voltally"] / median["dd bs=512"]
    from_mawk = median["mawk"] / median["voltally"]
    print("voltally / dd floor:  %.2f   (target <= %.2f: %s)" %
          (to_dd, DD_LIMIT, verdict(to_dd <= DD_LIMIT)))
    print("mawk / voltally:      %.2f   (target >= %.2f: %s)" %
          (from_mawk, MAWK_FACTOR, verdict(from_mawk >= MAWK_FACTOR)))
    return 0 if to_dd <= DD_LIMIT and from_mawk >= MAWK_FACTOR else 2


def memory(args):
    peaks = []
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        for board in args.boards:
            commands = Commands(args.voltally, board, scratch)
            commands.voltally_run()
            commands.mawk_run()
            faults = check(commands)
            if faults:
                print("%s: voltally's figures differ from mawk's:\n  %s" %
                      (board, "\n  ".join(faults[:10])))
                return 1
            peak = commands.voltally_peak()
            peaks.append(peak)
            print("  %-40s %8.1f MB  peak resident %6d KiB" %
                  (board, board_megabytes(board), peak))
    spread = max(peaks) - min(peaks)
    print("peak resident spread: %d KiB   (target <= %d KiB: %s)" %
          (spread, MEMORY_SLACK, verdict(spread <= MEMORY_SLACK)))
    return 0 if spread <= MEMORY_SLACK else 2


def growth(args):
    per_megabyte = []
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        boards = [Commands(args.voltally, board, scratch) for board in args.boards]
        for commands in boards:
            commands.voltally_run()
        # Round by round over all boards, so that a slow spell of the machine
        # falls on every size alike.
        times = [[] for _ in boards]
        for _ in range(args.runs):
            for seconds, commands in zip(times, boards):
                seconds.append(commands.voltally_run()[0])
        for board, seconds in zip(args.boards, times):
            seconds = statistics.median(seconds)
            megabytes = board_megabytes(board)
            per_megabyte.append(seconds / megabytes)
            print("  %-40s %8.1f MB  %7.3f s  %6.2f ms/MB" %
                  (board, megabytes, seconds, 1000 * seconds / megabytes))
    spread = max(per_megabyte) / min(per_megabyte)
    print("time per megabyte, slowest / fastest: %.2f   (target <= %.2f: %s)" %
          (spread, GROWTH_SPREAD, verdict(spread <= GROWTH_SPREAD)))
    return 0 if spread <= GROWTH_SPREAD else 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("compare")
    p.add_argument("voltally")
    p.add_argument("board")
    p.add_argument("--runs", type=int, default=7)
    p.set_defaults(action=compare)
    p = sub.add_parser("memory")
    p.add_argument("voltally")
    p.add_argument("boards", nargs="+")
    p.set_defaults(action=memory)
    p = sub.add_parser("growth")
    p.add_argument("voltally")
    p.add_argument("boards", nargs="+")
    p.add_argument("--runs", type=int, default=7)
    p.set_defaults(action=growth)
    args = parser.parse_args()
    return args.action(args)


if __name__ == "__main__":
    sys.exit(main())
