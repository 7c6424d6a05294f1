#!/usr/bin/env python3
"""Times voltally on synthetic boards (see make_board.py) against what bounds
it and what an operator would use instead, and checks its figures first.

    bench.py compare VOLTALLY BOARD [--runs R]        voltally vs mawk, grep, dd bs=64k
    bench.py hard    VOLTALLY BOARD HARD... [--runs R] time per byte vs BOARD's
    bench.py memory  VOLTALLY SMALL LARGE             peak resident size
    bench.py growth  VOLTALLY BOARD... [--runs R]      time per megabyte per board
    bench.py usual   VOLTALLY FLOOR BOARD... [--runs R] voltally vs the floor and mawk
    bench.py case    VOLTALLY EXACT BOARD... [--runs R] [--floor FLOOR]
                                                lower-case names vs the exact ones
    bench.py cold    VOLTALLY EVICT BOARD [--runs R]    voltally vs cat, both cold
    bench.py syscalls VOLTALLY BOARD                    system calls per directory
    bench.py check   VOLTALLY BOARD... [--runs R]      voltally --check vs the report
    bench.py display VOLTALLY BOARD                    bytes sent to a pseudo-terminal
    bench.py levels  CAPPED BEST BOARD [--runs R]      a capped build vs the best
    bench.py emulated EMULATOR NEON PORTABLE BOARD [--runs R]
                                                       two builds under an emulator

voltally runs in a new session, so it has no controlling terminal and leaves
the caller's terminal alone; its report goes to a file. Every command runs
once untimed first, so that the page cache is warm and all start alike; then
the commands take turns, the order turned by one each round, and each one's
median counts. compare checks every directory line of voltally's report
against a mawk one-liner's figures (and grep's counts against mawk's); the
other subcommands check it against the figures make_board.py wrote to the
board's EXPECTED file.
Exits 1 when figures differ, 2 when a target is missed, 0 otherwise.
"""

import argparse
import fcntl
import os
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

# The figures an operator would get with one line of mawk: per listing, the
# lines naming a counted file and the sum of columns 16 to 21 of those lines.
MAWK_PROGRAM = (r'/\.(ZIP|EXE|LZH|GIF|ARC|COM|PAK|PCX)/ { n[FILENAME]++; '
                r's[FILENAME] += substr($0, 16, 6) } '
                r'END { for (i = 1; i < ARGC; i++) '
                r'printf "%s %d %d\n", ARGV[i], n[ARGV[i]], s[ARGV[i]] }')
GREP_PATTERN = r"\.(ZIP|EXE|LZH|GIF|ARC|COM|PAK|PCX)"

# A directory line: number, 19 description bytes, byte subtotal, running byte
# total, file subtotal, running file total. A field that overflows starts
# with "%" and pushes the rest of the line to the right.
DIRECTORY_LINE = re.compile(
    rb"^(..)\) .{19} +(%?-?[\d,]+)  \( *(%?-?[\d,]+)\) +(%?-?[\d,]+)  \( *(%?-?[\d,]+)\)$")

MAWK_FACTOR = 5.0  # mawk / voltally, at least
GREP_FACTOR = 1.25  # grep / voltally, at least
DD_LIMIT = 2.0  # voltally / dd, at most
HARD_LIMIT = 4.0  # a hard board's time per byte / the usual board's, at most
MEMORY_LIMIT = 8192  # KiB of peak resident size, at most
MEMORY_GROWTH = 1.20  # peak at the large board / at the small one, at most
GROWTH_LIMIT = 1.20  # the largest board's time per megabyte / the smallest's, at most
CHECK_LIMIT = 1.5  # voltally --check / the report, at most
DISPLAY_LIMIT = 1.25  # bytes sent to the terminal / the text shown, at most, beside
DISPLAY_ALLOWANCE = 2048  # these bytes of taking the terminal over and giving it back
DISPLAY_GEOMETRIES = [(80, 25), (40, 25), (80, 50)]
LEVEL_LIMIT = 2.0  # a build capped below the processor's best scans / the best, at most


def listings(board):
    """The board's listing files in directory order, as make_board.py names them."""
    names = [n for n in os.listdir(board) if re.fullmatch(r"DIR\d+", n, re.IGNORECASE)]
    return sorted(names, key=lambda n: int(n[3:]))


def board_megabytes(board):
    return sum(os.path.getsize(os.path.join(board, n)) for n in listings(board)) / 1e6


def run(argv, cwd, stdout, new_session=False, env=None, ok=(0,)):
    """Runs argv to its end and returns its wall-clock seconds."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                             start_new_session=new_session, env=env)
    child.wait()
    seconds = time.perf_counter() - start
    if child.returncode not in ok:
        sys.exit("%s exited with %d" % (argv[0], child.returncode))
    return seconds


class Commands:
    """The commands over one board, each writing to its own scratch file."""

    def __init__(self, voltally, board, scratch):
        self.board = board
        self.name = os.path.basename(os.path.normpath(board))
        self.files = listings(board)
        self.megabytes = board_megabytes(board)
        self.report = os.path.join(scratch, self.name + ".report")
        self.mawk_out = os.path.join(scratch, self.name + ".mawk")
        self.grep_out = os.path.join(scratch, self.name + ".grep")
        self.voltally = os.path.abspath(voltally)
        loop = "for f in %s; do dd if=$f bs=64k of=/dev/null status=none; done"
        self.dd_loop = ["sh", "-c", loop % " ".join(self.files)]
        # The same loop on no data: the part of dd's time that is process start-up.
        self.dd_startup = ["sh", "-c", (loop % " ".join(self.files)).replace(
            "status=none", "count=0 status=none")]

    def voltally_run(self):
        with open(self.report, "wb") as out:
            return run([self.voltally], self.board, out, new_session=True)

    def check_run(self):
        """voltally --check; exit status 1 says it found something, as it may."""
        with open(self.report + ".check", "wb") as out:
            return run([self.voltally, "--check"], self.board, out, new_session=True, ok=(0, 1))

    def voltally_peak(self):
        """Peak resident KiB of voltally alone, as GNU time reports it; time is a
        small program, so what its fork carries over the exec stays below
        voltally's own size (the rusage of a child forked from Python would
        count the Python's size)."""
        peak_file = self.report + ".peak"
        with open(self.report, "wb") as out:
            run(["/usr/bin/time", "-f", "%M", "-o", peak_file, self.voltally], self.board, out,
                new_session=True)
        with open(peak_file) as lines:
            return int(lines.read().split()[-1])

    def mawk_run(self):
        with open(self.mawk_out, "wb") as out:
            return run(["mawk", MAWK_PROGRAM] + self.files, self.board, out)

    def grep_run(self):
        # To a file: GNU grep stops at the first match when its output is /dev/null.
        with open(self.grep_out, "wb") as out:
            return run(["grep", "-c", "-E", GREP_PATTERN] + self.files, self.board, out,
                       env=dict(os.environ, LC_ALL="C"), ok=(0, 1))

    def dd_run(self):
        return run(self.dd_loop, self.board, subprocess.DEVNULL)

    def dd_startup_run(self):
        return run(self.dd_startup, self.board, subprocess.DEVNULL)

    def expected(self):
        """make_board.py's figures: (listing, count, byte sum) per listing."""
        with open(os.path.join(self.board, "EXPECTED")) as f:
            return [line.split() for line in f]

    def mawk_figures(self):
        with open(self.mawk_out) as f:
            return [line.split() for line in f]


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


def check(commands, expected, source):
    """Compares every directory line of voltally's report with the expected
    (listing, count, byte sum) rows, the running totals included (32-bit sums,
    16-bit file subtotal). Returns the differences found."""
    figures = report_figures(commands.report)
    if len(figures) != len(expected) or len(expected) != len(commands.files):
        return ["%s: %d directory lines in the report, %d rows from %s, %d listings" %
                (commands.name, len(figures), len(expected), source, len(commands.files))]
    faults = []
    running_bytes = running_files = 0
    for (name, count, total), got in zip(expected, figures):
        # The printed number is that of the two characters after "DIR".
        number, count, total = int(name[3:5]), int(count), int(total)
        running_bytes = wrap(running_bytes + total, 32)
        running_files = wrap(running_files + wrap(count, 16), 32)
        want = (number, total, running_bytes, wrap(count, 16), running_files)
        if got != want:
            faults.append("%s %s: report %s, %s %s" % (commands.name, name, got, source, want))
    return faults


def check_grep(commands):
    """grep's count per listing must be mawk's: else it did not do the same work."""
    with open(commands.grep_out) as f:
        got = [line.strip().rsplit(":", 1) for line in f]
    want = [[name, count] for name, count, _ in commands.mawk_figures()]
    return [] if got == want else ["grep counts %s, mawk %s" % (got[:3], want[:3])]


def faulty(faults, what):
    if faults:
        print("%s:\n  %s" % (what, "\n  ".join(faults[:10])))
    return bool(faults)


def take_turns(contenders, runs):
    """Times each (name, command) `runs` times, alternating, the order turned
    by one each round so that none always runs first; returns name -> seconds."""
    times = {name: [] for name, _ in contenders}
    for round_ in range(runs):
        turn = round_ % len(contenders)
        for name, command in contenders[turn:] + contenders[:turn]:
            times[name].append(command())
    return times


def verdict(met):
    return "met" if met else "MISSED"


def target(label, value, limit, at_least=False, form="%.2f"):
    met = value >= limit if at_least else value <= limit
    print(("%-26s " + form + "   (target %s " + form + ": %s)") %
          (label, value, ">=" if at_least else "<=", limit, verdict(met)))
    return met


def compare(args):
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        commands = Commands(args.voltally, args.board, scratch)
        contenders = [("voltally", commands.voltally_run), ("mawk", commands.mawk_run),
                      ("grep -c", commands.grep_run), ("dd bs=64k", commands.dd_run)]
        for _, command in contenders + [("", commands.dd_startup_run)]:
            command()  # warms the page cache, and writes the outputs checked
        if (faulty(check(commands, commands.mawk_figures(), "mawk"),
                   "voltally's figures differ from mawk's") or
                faulty(check_grep(commands), "grep's counts differ from mawk's") or
                faulty([] if commands.mawk_figures() == commands.expected() else
                       ["mawk %s, expected %s" % (commands.mawk_figures()[:2],
                                                  commands.expected()[:2])],
                       "mawk's figures differ from make_board.py's")):
            return 1
        print("checked: %d directory lines, each equal to mawk's figures; mawk's figures "
              "equal make_board.py's, grep's counts mawk's" % len(commands.files))
        times = take_turns(contenders + [("dd start-up", commands.dd_startup_run)], args.runs)

    median = {name: statistics.median(t) for name, t in times.items()}
    print("board: %s, %d listings, %.1f MB; medians of %d alternating runs" %
          (args.board, len(commands.files), commands.megabytes, args.runs))
    for name, _ in contenders:
        print("  %-10s %7.3f s  %7.1f MB/s   (runs %s)" %
              (name, median[name], commands.megabytes / median[name],
               " ".join("%.3f" % t for t in times[name])))
    print("  (of dd's %.3f s, %.3f s is starting its %d processes: the loop with count=0)" %
          (median["dd bs=64k"], median["dd start-up"], len(commands.files)))
    met = [target("mawk / voltally:", median["mawk"] / median["voltally"], MAWK_FACTOR, True),
           target("grep / voltally:", median["grep -c"] / median["voltally"], GREP_FACTOR, True),
           target("voltally / dd:", median["voltally"] / median["dd bs=64k"], DD_LIMIT)]
    return 0 if all(met) else 2


def hard(args):
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        boards = [Commands(args.voltally, board, scratch) for board in [args.board] + args.hard]
        for commands in boards:
            commands.voltally_run()
        faults = [f for commands in boards for f in check(commands, commands.expected(), "expected")]
        if faulty(faults, "voltally's figures differ from make_board.py's"):
            return 1
        print("checked: every directory line of %d boards equal to make_board.py's figures" %
              len(boards))
        times = take_turns([(c.name, c.voltally_run) for c in boards], args.runs)

    per_megabyte = {c.name: statistics.median(times[c.name]) / c.megabytes for c in boards}
    usual = per_megabyte[boards[0].name]
    print("medians of %d alternating runs; ratio = time per byte / %s's" %
          (args.runs, boards[0].name))
    met = True
    for commands in boards:
        ratio = per_megabyte[commands.name] / usual
        line = "  %-14s %7.1f MB  %7.3f s  %7.2f ms/MB" % (
            commands.name, commands.megabytes, statistics.median(times[commands.name]),
            1000 * per_megabyte[commands.name])
        if commands is boards[0]:
            print(line)
            continue
        print("%s  ratio %5.2f  (target <= %.2f: %s)" %
              (line, ratio, HARD_LIMIT, verdict(ratio <= HARD_LIMIT)))
        met = met and ratio <= HARD_LIMIT
    return 0 if met else 2


def memory(args):
    peaks = []
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        for board in (args.small, args.large):
            commands = Commands(args.voltally, board, scratch)
            commands.voltally_run()
            if faulty(check(commands, commands.expected(), "expected"),
                      "voltally's figures differ from make_board.py's"):
                return 1
            # The median of three, in case one run catches the machine busy.
            peak = statistics.median(commands.voltally_peak() for _ in range(3))
            peaks.append(peak)
            print("  %-14s %3d listings %8.1f MB  peak resident %6d KiB" %
                  (commands.name, len(commands.files), commands.megabytes, peak))
    met = [target("largest peak:", max(peaks), MEMORY_LIMIT, form="%d KiB"),
           target("large / small peak:", peaks[1] / peaks[0], MEMORY_GROWTH)]
    return 0 if all(met) else 2


def growth(args):
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        boards = [Commands(args.voltally, board, scratch) for board in args.boards]
        for commands in boards:
            commands.voltally_run()
        faults = [f for commands in boards for f in check(commands, commands.expected(), "expected")]
        if faulty(faults, "voltally's figures differ from make_board.py's"):
            return 1
        # Round by round over all boards, so that a slow spell of the machine
        # falls on every size alike.
        times = take_turns([(c.name, c.voltally_run) for c in boards], args.runs)
    per_megabyte = []
    boards.sort(key=lambda commands: commands.megabytes)
    for commands in boards:
        seconds = statistics.median(times[commands.name])
        per_megabyte.append(seconds / commands.megabytes)
        print("  %-14s %3d listings %8.1f MB  %7.3f s  %6.2f ms/MB" %
              (commands.name, len(commands.files), commands.megabytes, seconds,
               1000 * seconds / commands.megabytes))
    # As with the peak resident size, the target is that the time per
    # megabyte does not grow with the listings: the largest board's over the
    # smallest's. The spread also shows what the smallest board pays for the
    # start and the report, the same at every size, which is no growth.
    met = target("largest / smallest board's ms/MB:", per_megabyte[-1] / per_megabyte[0],
                 GROWTH_LIMIT)
    print("  (slowest / fastest ms/MB: %.2f; the run's fixed part weighs most on the smallest)" %
          (max(per_megabyte) / min(per_megabyte)))
    return 0 if met else 2


# ---------------------------------------------------------------- fixed costs
# The usual board is a few hundred small listings, where what a run pays per
# directory outweighs the scan: these compare voltally with the floor of
# that work (bench/floor.cpp), with voltally itself on names in another case,
# and cold with cat, and count its system calls per directory.

USUAL_LIMIT = 1.3  # voltally / floor, at most
CASE_LIMIT = 1.5  # a board with lower-case names / the exact spelling's, at most
COLD_LIMIT = 1.15  # voltally / cat, both cold, at most
CALLS_LIMIT = 7  # system calls per directory, at most
CALLS_WITHOUT_WRITES_LIMIT = 6  # of them, besides the writes of the directory's line


def floor_run(floor, commands, options=()):
    with open(commands.report + ".floor", "wb") as out:
        return run([os.path.abspath(floor)] + list(options) + commands.files, commands.board, out)


def usual(args):
    """voltally beside the floor and the mawk one-liner, board by board."""
    met = True
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        for board in args.boards:
            commands = Commands(args.voltally, board, scratch)
            contenders = [("voltally", commands.voltally_run),
                          ("floor", lambda c=commands: floor_run(args.floor, c)),
                          ("mawk", commands.mawk_run)]
            for _, command in contenders:
                command()
            if faulty(check(commands, commands.expected(), "expected"),
                      "voltally's figures differ from make_board.py's"):
                return 1
            times = take_turns(contenders, args.runs)
            median = {name: statistics.median(t) for name, t in times.items()}
            print("board %s: %d listings, %.2f MB; medians of %d alternating runs: "
                  "voltally %.2f ms, floor %.2f ms, mawk %.2f ms" %
                  (commands.name, len(commands.files), commands.megabytes, args.runs,
                   1000 * median["voltally"], 1000 * median["floor"], 1000 * median["mawk"]))
            met = target("  voltally / floor:", median["voltally"] / median["floor"],
                         USUAL_LIMIT) and met
            print("%-26s %.2f" % ("  mawk / floor:", median["mawk"] / median["floor"]))
    return 0 if met else 2


def names_in_case(args):
    """The boards of lower-case names, each against the exact spelling's."""
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        boards = [Commands(args.voltally, board, scratch) for board in [args.exact] + args.others]
        for commands in boards:
            commands.voltally_run()
        faults = [f for commands in boards for f in check(commands, commands.expected(), "expected")]
        if faulty(faults, "voltally's figures differ from make_board.py's"):
            return 1
        contenders = [(c.name, c.voltally_run) for c in boards]
        if args.floor:
            # The floor of a board named in another case lists its folder once.
            contenders += [("floor " + c.name, lambda c=c, i=i: floor_run(
                args.floor, c, ["--list"] if i > 0 else [])) for i, c in enumerate(boards)]
        times = take_turns(contenders, args.runs)
    median = {name: statistics.median(t) for name, t in times.items()}
    exact = median[boards[0].name]
    print("medians of %d alternating runs; %s (the exact spelling): %.2f ms" %
          (args.runs, boards[0].name, 1000 * exact))
    met = True
    for commands in boards[1:]:
        files = len(os.listdir(commands.board))
        met = target("  %s (%d files in its folder) / %s:" % (commands.name, files,
                                                              boards[0].name),
                     median[commands.name] / exact, CASE_LIMIT) and met
    if args.floor:
        print("  the floor (bench/floor.cpp; --list for the folder read once), per board:")
        for commands in boards:
            floor = median["floor " + commands.name]
            print("    %-26s floor %.2f ms, voltally / floor %.2f, floor / %s's voltally %.2f" %
                  (commands.name, 1000 * floor, median[commands.name] / floor, boards[0].name,
                   floor / exact))
    return 0 if met else 2


def cold(args):
    """voltally and cat of the same listings, each run after the listings are
    dropped from the page cache (not timed)."""
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        commands = Commands(args.voltally, args.board, scratch)
        evict = [os.path.abspath(args.evict)] + commands.files

        def evicted(command):
            def timed():
                subprocess.run(evict, cwd=commands.board, check=True)
                return command()
            return timed

        def cat_run():
            return run(["cat"] + commands.files, commands.board, subprocess.DEVNULL)

        evicted(commands.voltally_run)()
        if faulty(check(commands, commands.expected(), "expected"),
                  "voltally's figures differ from make_board.py's"):
            return 1
        times = take_turns([("voltally", evicted(commands.voltally_run)),
                            ("cat", evicted(cat_run))], args.runs)
    median = {name: statistics.median(t) for name, t in times.items()}
    print("board: %s, %d listings, %.1f MB, dropped from the page cache before each run; "
          "medians of %d alternating runs" %
          (args.board, len(commands.files), commands.megabytes, args.runs))
    for name in ("voltally", "cat"):
        print("  %-10s %7.3f s   (runs %s)" %
              (name, median[name], " ".join("%.3f" % t for t in times[name])))
    met = target("voltally / cat, cold:", median["voltally"] / median["cat"], COLD_LIMIT)
    return 0 if met else 2


def syscalls(args):
    """The system calls of one run as strace -c -f counts them, per directory."""
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        commands = Commands(args.voltally, args.board, scratch)
        counts_file = os.path.join(scratch, "strace")
        with open(commands.report, "wb") as out:
            run(["strace", "-c", "-f", "-o", counts_file, commands.voltally], commands.board,
                out, new_session=True)
        if faulty(check(commands, commands.expected(), "expected"),
                  "voltally's figures differ from make_board.py's"):
            return 1
        calls = {}
        with open(counts_file) as table:
            for row in table:
                fields = row.split()
                # % time, seconds, usecs/call, calls, [errors,] syscall
                if len(fields) >= 5 and fields[3].isdigit() and fields[-1] != "total":
                    calls[fields[-1]] = int(fields[3])
    directories = len(commands.files)
    total = sum(calls.values())
    writes = calls.get("write", 0) + calls.get("writev", 0)
    print("board: %s, %d listings; %d system calls in the run (strace -c -f), per directory:" %
          (args.board, directories, total))
    print("  " + ", ".join("%s %.2f" % (name, count / directories)
                           for name, count in sorted(calls.items(), key=lambda c: -c[1])
                           if count >= directories / 4))
    met = [target("calls per directory:", total / directories, CALLS_LIMIT),
           target("  without the writes:", (total - writes) / directories,
                  CALLS_WITHOUT_WRITES_LIMIT)]
    return 0 if all(met) else 2


# ---------------------------------------------------------------- the display
# Shown without redirection, the report is drawn on the terminal; what the
# terminal receives is counted exactly, so it needs no turns.

def shown_text(report):
    """The report as the terminal shows it: its code page 437 text as UTF-8."""
    return report.replace(b"\r\n", b"\n").decode("cp437").encode("utf-8")


def drawn_bytes(voltally, board, columns, rows):
    """Every byte voltally sends to a fresh pseudo-terminal of that size."""
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def take_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    child = subprocess.Popen([os.path.abspath(voltally)], cwd=board, stdin=slave, stdout=slave,
                             stderr=subprocess.DEVNULL, preexec_fn=take_terminal)
    os.close(slave)
    drawn = 0
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # the terminal's other side has gone with the program
            break
        if not data:
            break
        drawn += len(data)
    child.wait()
    os.close(master)
    return drawn


def display(args):
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        commands = Commands(args.voltally, args.board, scratch)
        commands.voltally_run()
        with open(commands.report, "rb") as report:
            shown = len(shown_text(report.read()))
    print("board %s: %d listings; the report's text as shown: %d bytes of UTF-8" %
          (commands.name, len(commands.files), shown))
    met = True
    for columns, rows in DISPLAY_GEOMETRIES:
        drawn = drawn_bytes(args.voltally, args.board, columns, rows)
        limit = DISPLAY_LIMIT * shown + DISPLAY_ALLOWANCE
        print("  %2d x %2d: %8d bytes sent, %.2f of the text" % (columns, rows, drawn, drawn / shown))
        met = target("    sent / (1.25 x text + 2 KiB):", drawn / limit, 1.0) and met
    return 0 if met else 2


def check_against_report(args):
    met = True
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        for board in args.boards:
            commands = Commands(args.voltally, board, scratch)
            contenders = [("report", commands.voltally_run), ("check", commands.check_run)]
            for _, command in contenders:
                command()  # warms the page cache
            times = take_turns(contenders, args.runs)
            median = {name: statistics.median(t) for name, t in times.items()}
            print("  %-14s %3d listings %8.1f MB  report %7.3f s  --check %7.3f s" %
                  (commands.name, len(commands.files), commands.megabytes, median["report"],
                   median["check"]))
            met = target("  --check / report:", median["check"] / median["report"],
                         CHECK_LIMIT) and met
    return 0 if met else 2


# ---------------------------------------------------------------- scan levels

def levels(args):
    """The build whose scans are capped beside the one with the processor's
    best, on the same board: what the portable scans cost where no vector
    level is there."""
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        capped = Commands(args.capped, args.board, scratch)
        best = Commands(args.best, args.board, os.path.join(scratch, "best"))
        os.mkdir(os.path.join(scratch, "best"))
        for commands in (capped, best):
            commands.voltally_run()
            if faulty(check(commands, commands.expected(), "expected"),
                      "%s's figures differ from make_board.py's" % commands.voltally):
                return 1
        times = take_turns([("capped", capped.voltally_run), ("best", best.voltally_run)],
                           args.runs)
    median = {name: statistics.median(t) for name, t in times.items()}
    print("board: %s, %.1f MB; medians of %d alternating runs" %
          (args.board, capped.megabytes, args.runs))
    for name, commands in (("capped", capped), ("best", best)):
        print("  %-7s %7.3f s   %s   (runs %s)" % (name, median[name], commands.voltally,
                                                  " ".join("%.3f" % t for t in times[name])))
    met = target("capped / best:", median["capped"] / median["best"], LEVEL_LIMIT)
    return 0 if met else 2


class EmulatedCommands(Commands):
    """voltally of another processor, run by an emulator."""

    def __init__(self, emulator, voltally, board, scratch):
        super().__init__(voltally, board, scratch)
        self.emulator = emulator

    def voltally_run(self):
        with open(self.report, "wb") as out:
            return run(self.emulator + [self.voltally], self.board, out, new_session=True)


def emulated(args):
    """Two builds for another processor under its emulator, their figures
    checked: a figure of what the vector scans spare, but the emulator's time
    is no measure of the processor's, so nothing is held to a target."""
    emulator = args.emulator.split()
    with tempfile.TemporaryDirectory(prefix="voltally-bench-") as scratch:
        builds = []
        for name, voltally in (("NEON", args.neon), ("portable", args.portable)):
            os.mkdir(os.path.join(scratch, name))
            commands = EmulatedCommands(emulator, voltally, args.board,
                                        os.path.join(scratch, name))
            commands.voltally_run()
            if faulty(check(commands, commands.expected(), "expected"),
                      "%s's figures differ from make_board.py's" % voltally):
                return 1
            builds.append((name, commands))
        times = take_turns([(name, commands.voltally_run) for name, commands in builds], args.runs)
    median = {name: statistics.median(t) for name, t in times.items()}
    print("board: %s, %.1f MB; medians of %d alternating runs under %s" %
          (args.board, builds[0][1].megabytes, args.runs, emulator[0]))
    for name, commands in builds:
        print("  %-9s %7.3f s   %s   (runs %s)" % (name, median[name], commands.voltally,
                                                    " ".join("%.3f" % t for t in times[name])))
    print("  NEON build / portable build: %.2f (indicative only: emulated time is no measure "
          "of an ARM processor's)" % (median["NEON"] / median["portable"]))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("compare")
    p.add_argument("voltally")
    p.add_argument("board")
    p.add_argument("--runs", type=int, default=7)
    p.set_defaults(action=compare)
    p = sub.add_parser("hard")
    p.add_argument("voltally")
    p.add_argument("board", help="the usual board whose time per byte is the measure")
    p.add_argument("hard", nargs="+")
    p.add_argument("--runs", type=int, default=5)
    p.set_defaults(action=hard)
    p = sub.add_parser("memory")
    p.add_argument("voltally")
    p.add_argument("small")
    p.add_argument("large")
    p.set_defaults(action=memory)
    p = sub.add_parser("growth")
    p.add_argument("voltally")
    p.add_argument("boards", nargs="+")
    p.add_argument("--runs", type=int, default=7)
    p.set_defaults(action=growth)
    p = sub.add_parser("usual")
    p.add_argument("voltally")
    p.add_argument("floor")
    p.add_argument("boards", nargs="+")
    p.add_argument("--runs", type=int, default=21)
    p.set_defaults(action=usual)
    p = sub.add_parser("case")
    p.add_argument("voltally")
    p.add_argument("exact", help="the board whose listings are named as the list names them")
    p.add_argument("others", nargs="+")
    p.add_argument("--runs", type=int, default=21)
    p.add_argument("--floor", help="bench/floor.cpp built: each board's floor is shown too")
    p.set_defaults(action=names_in_case)
    p = sub.add_parser("cold")
    p.add_argument("voltally")
    p.add_argument("evict")
    p.add_argument("board")
    p.add_argument("--runs", type=int, default=15)
    p.set_defaults(action=cold)
    p = sub.add_parser("syscalls")
    p.add_argument("voltally")
    p.add_argument("board")
    p.set_defaults(action=syscalls)
    p = sub.add_parser("check")
    p.add_argument("voltally")
    p.add_argument("boards", nargs="+")
    p.add_argument("--runs", type=int, default=9)
    p.set_defaults(action=check_against_report)
    p = sub.add_parser("display")
    p.add_argument("voltally")
    p.add_argument("board")
    p.set_defaults(action=display)
    p = sub.add_parser("levels")
    p.add_argument("capped", help="voltally built with VOLTALLY_SCAN_LEVEL below the best")
    p.add_argument("best", help="voltally built with the processor's best scans")
    p.add_argument("board")
    p.add_argument("--runs", type=int, default=7)
    p.set_defaults(action=levels)
    p = sub.add_parser("emulated")
    p.add_argument("emulator", help="the emulator and its arguments, as one string")
    p.add_argument("neon", help="voltally for the emulated processor, with its vector scans")
    p.add_argument("portable", help="the same, built with VOLTALLY_SCAN_LEVEL=portable")
    p.add_argument("board")
    p.add_argument("--runs", type=int, default=5)
    p.set_defaults(action=emulated)
    args = parser.parse_args()
    if getattr(args, "runs", 5) < 5:
        parser.error("--runs must be at least 5")
    return args.action(args)


if __name__ == "__main__":
    sys.exit(main())
