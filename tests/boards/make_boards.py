#!/usr/bin/env python3
"""Writes the input files of the end-to-end boards in this folder.

Each board is a folder holding a VOLTALLY.CFG, a directory list file and the
listings, as an operator's board would; its expected-report is kept beside
them. Run this only to change a board's inputs; the expected reports are
checked by hand (and, for real-listings, by an independent count). The
expected-check and expected-errors files hold what voltally --check and the
report run's standard error say of it, read over before they are kept.
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REALDATA = os.path.join(HERE, "..", "..", "..", "shared", "realdata")


def record(name, description, check=b"\x01", disk="C:\\PCB\\UPLOAD"):
    def field(text, width):
        data = text.encode("latin-1") if isinstance(text, str) else text
        return data.ljust(width, b" ")[:width]
    return field(name, 30) + field(disk, 30) + field(description, 35) + check


def listing(entries, header=True):
    """Lines in the usual layout: name in 1-12, size ending in column 21."""
    lines = []
    if header:
        lines += [b"=====[ Files ]=====", b"NAME             SIZE    DATE    DESCRIPTION", b""]
    for name, size, description in entries:
        lines.append(name.encode().ljust(12) + str(size).encode().rjust(9) + b"  06-01-92  " +
                     description.encode())
    return b"".join(line + b"\r\n" for line in lines)


class Link:
    """A symbolic link to `target`, relative to the link's folder."""
    def __init__(self, target):
        self.target = target


def board(name, files):
    folder = os.path.join(HERE, name)
    for entry in os.listdir(folder) if os.path.isdir(folder) else []:
        if not entry.startswith("expected-"):
            path = os.path.join(folder, entry)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    os.makedirs(folder, exist_ok=True)
    for path, data in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if isinstance(data, Link):
            os.symlink(data.target, full)
            continue
        with open(full, "wb") as out:
            out.write(data)


def main():
    # The road of a typical run: DIR1 reported, DIR2 left out, DIR3 missing.
    board("overview-road", {
        "VOLTALLY.CFG": b"DIRLIST\r\nDIR2\r\n",
        "DIRLIST": record("DIR1", "MS-DOS Utilities") + record("DIR2", "Games") +
                   record("DIR3", "Windows Applications"),
        "DIR1": listing([("PKZ110.EXE", 171985, "Archiver"),
                         ("LIST90.ZIP", 66240, "File viewer"),
                         ("README.TXT", 2048, "Read me first"),
                         ("QEDIT.LZH", 101200, "Text editor")]) +
                b"                               | continued: unpack with PKUNZIP.EXE\r\n",
        "DIR2": listing([("DOOM.ZIP", 999999, "Not counted: left out")]),
    })

    # Two directories of known totals; listings reached through a sub-folder
    # whose names differ in case from the list's.
    games = [("GAME%02d.ZIP" % i, 100000 + i, "Game") for i in range(1, 12)]
    games.append(("LAST.EXE", 1234567 - sum(size for _, size, _ in games), "Last"))
    board("two-directories", {
        "VOLTALLY.CFG": b"LISTS\\DIRS.LST\r\n",
        "lists/dirs.lst": record("LISTS\\DIR1", "Games and Puzzles") +
                          record("LISTS\\DIR2", "Communications Programs"),
        "lists/dir1": listing(games),
        "lists/Dir2": listing([("TELIX.ZIP", 500000, "Terminal"),
                               ("QMODEM.ZIP", 400000, "Terminal"),
                               ("ZMODEM.COM", 87654, "Protocol"),
                               ("NOTES.TXT", 5555, "Not counted")]),
    })

    board("configuration-missing", {})
    board("configuration-empty", {"VOLTALLY.CFG": b""})
    board("list-missing", {"VOLTALLY.CFG": b"NOLIST.LST\r\n"})
    board("list-name-quoted", {"VOLTALLY.CFG": b'"LIST,A.LST"\r\n'})
    board("list-incomplete", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "One") + record("DIR2", "Two") + b"DIR3      ",
        "DIR1": listing([("A.ZIP", 1, "")]),
    })

    # The host writes a NUL check byte for an unsorted directory: record 2 is
    # one byte short in the line read, its fields are cut one byte early, and
    # record 3 is in step again.
    board("nul-check-byte", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Sorted by name", b"\x02") + record("DIR2", "Unsorted", b"\x00") +
                   record("DIR3", "Sorted by date", b"\x03"),
        "DIR1": listing([("A.ZIP", 100, "")]),
        "DIR2": listing([("B.ZIP", 200, "")]),
        "DIR3": listing([("C.ZIP", 300, "")]),
    })

    # Items on one line and on several, blanks around them, a lower-case
    # entry, and more items than the ten exclusion entries.
    board("configuration-items", {
        "VOLTALLY.CFG": b"  DIRLIST   ,DIR2\r\ndir3\r\n" +
                        b"".join(b"XXX9%d\r\n" % i for i in range(8)) + b"DIR1\r\n",
        "DIRLIST": record("DIR1", "One") + record("DIR2", "Two") + record("DIR3", "Three") +
                   record("DIR12", "Twelve"),
        "DIR1": listing([("A.ZIP", 10, "")]),
        "DIR2": listing([("B.ZIP", 20, "")]),
        "DIR3": listing([("C.ZIP", 30, "")]),
        "DIR12": listing([("D.ZIP", 40, "")]),
    })

    # A directory number that is no number ends the run inside onDirectoryEnd.
    board("type-mismatch", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Missing listing") + record("DIR%1", "Bad number"),
    })

    # Sums past 32 bits: the running byte total wraps to a negative value of
    # ten digits, which takes the overflow form; a size that would carry one
    # directory's subtotal past 32 bits ends that scan.
    big = b"BIG.ZIP        1.5E9  06-01-92  Size in exponent form\r\n"
    board("byte-total-wraps", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "First") + record("DIR2", "Second") + record("DIR3", "Third"),
        "DIR1": big,
        "DIR2": big + b"SMALL.ZIP         25  06-01-92\r\n",
        "DIR3": big + big + b"AFTER.ZIP         25  06-01-92\r\n",
    })

    # 32,768 counted entries carry the file subtotal to -32,768.
    board("file-subtotal-wraps", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Many small files"),
        "DIR1": b"X.ZIP\r\n" * 32768,
    })

    # What a listing line can hold: the size is whatever columns 16 to 21
    # read as a number, NUL bytes vanish, a lone line feed joins two lines,
    # and Ctrl-Z ends the data.
    def sized(name, size_columns):
        return name.ljust(15).encode() + size_columns.encode() + b"  06-01-92\r\n"
    board("listing-bytes", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Odd sizes and bytes") + record("DIR2", "Empty listing") +
                   record("DIR3", "Type mismatch") + record("DIR4", "Overflow"),
        "DIR1": sized("README.TXT", "  1200")[:-2] + b"  Unpack FOO.ZIP first\r\n" +
                b"A.ZIP\r\n" +
                sized("B.ZIP", "123,45") + sized("C.ZIP", "12 345") + sized("c.zip", "   500") +
                sized("H.EXE", "&H1F  ") +
                b"D.Z\x00IP" + b" " * 10 + b"     7\r\n" +
                b"E.ZIP\n" + b" " * 9 + b"    42\r\n" +
                b"\x1a" + sized("G.ZIP", "999999"),
        "DIR2": b"",
        "DIR3": sized("I.ZIP", "   100") + sized("H.ZIP", "  1.5%") + sized("J.ZIP", "   200"),
        "DIR4": sized("K.ZIP", "   100") + sized("L.ZIP", " 9E999") + sized("M.ZIP", "   200"),
    })

    # Real listings of public boards (see shared/realdata/SOURCES.md).
    names = ["Telecommunications News", "USA Today Archives", "Windows 3 Applications",
             "Business, Management", "MS-DOS Utilities", "BBS and Communication",
             "Pagan/NewAge Files", "Utilities"]
    files = {"VOLTALLY.CFG": b"PCB\\DIR.LST\r\n",
             "PCB/DIR.LST": b"".join(record("PCB\\FILES\\DIR%d" % (i + 1), names[i])
                                     for i in range(8))}
    for i in range(8):
        with open(os.path.join(REALDATA, "DIR%d" % (i + 1)), "rb") as source:
            files["PCB/FILES/DIR%d" % (i + 1)] = source.read()
    board("real-listings", files)

    # A name that ends in a separator names a folder: DIR1\ shows no files
    # although a file DIR1 lies there. An empty component inside a name is
    # passed over.
    counted = listing([("ARCHIVE.ZIP", 12345, "Archive"), ("VIEWER.EXE", 678, "Viewer")])
    board("name-ends-in-separator", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1\\", "Folder name") + record("DIR1", "File name") +
                   record("SUB\\\\DIR2", "Empty component") + record("SUB/DIR2/", "Folder name"),
        "DIR1": counted,
        "SUB/DIR2": counted,
    })

    # The configuration, the list file and a listing reached through symbolic
    # links, as an operator who keeps the host's files elsewhere has them.
    board("files-through-links", {
        "VOLTALLY.CFG": Link("SETUP/BOARD.CFG"),
        "SETUP/BOARD.CFG": b"DIRLIST\r\n",
        "DIRLIST": Link("SETUP/DIRS.LST"),
        "SETUP/DIRS.LST": record("DIR1", "Linked listing") + record("DIR2", "Plain listing"),
        "DIR1": Link("UPLOAD/CURRENT.LST"),
        "UPLOAD/CURRENT.LST": listing([("ARCHIVE.ZIP", 12345, "Archive")]),
        "DIR2": listing([("VIEWER.EXE", 678, "Viewer")]),
    })

    # The boards below each show what voltally --check tells: each keeps a
    # report like the others, and its expected-check beside it.

    # VOLTALLY.CFG saved with LF line ends is read as one item: the list
    # file name runs on into the exclusion, which is lost, yet shaped to 8.3
    # DIR.LSTDIR2 is DIR.LST, and the list is found.
    board("configuration-line-feeds", {
        "VOLTALLY.CFG": b"DIR.LST\nDIR2\n",
        "DIR.LST": record("DIR1", "Open to all") + record("DIR2", "Sysop only"),
        "DIR1": listing([("OPEN.ZIP", 1000, "For everyone")]),
        "DIR2": listing([("SECRET.ZIP", 2000, "For the sysop")]),
    })

    # An empty first line: the list file name is empty.
    board("list-name-empty", {
        "VOLTALLY.CFG": b"\r\nDIR.LST\r\n",
        "DIR.LST": record("DIR1", "One"),
    })

    # Exclusions that leave out nothing: a leading zero, a blank, a number of
    # three digits, an entry of three characters; DIR2 works.
    board("exclusion-matches-nothing", {
        "VOLTALLY.CFG": b"DIRLIST\r\nDIR04\r\nDIR 3\r\nDIR2\r\nDIR100\r\nDIR\r\n",
        "DIRLIST": record("DIR1", "One") + record("DIR2", "Two") + record("DIR3", "Three") +
                   record("DIR4", "Four"),
        "DIR1": listing([("A.ZIP", 10, "")]),
        "DIR3": listing([("C.ZIP", 30, "")]),
        "DIR4": listing([("D.ZIP", 40, "")]),
    })

    # The list file name names a folder.
    board("list-is-folder", {
        "VOLTALLY.CFG": b"LISTS\r\n",
        "LISTS/DIR1": listing([("A.ZIP", 10, "")]),
    })

    # A carriage return for record 2's check byte ends the list as read one
    # byte short of record 2's end: the list is rejected.
    board("list-ends-at-carriage-return", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "One") + record("DIR2", "Two", b"\r") + record("DIR3", "Three"),
        "DIR1": listing([("A.ZIP", 10, "")]),
    })

    # A Ctrl-Z where record 3 should begin ends the list after two whole
    # records: they are reported, the third is not.
    board("list-ends-at-ctrl-z", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "One") + record("DIR2", "Two") + b"\x1a" +
                   record("DIR3", "Three")[1:],
        "DIR1": listing([("A.ZIP", 10, "")]),
        "DIR2": listing([("B.ZIP", 20, "")]),
        "DIR3": listing([("C.ZIP", 30, "")]),
    })

    # A letter for a check byte: record 2 moves a byte to the left, each
    # later record one more, until the cutting runs off the end.
    board("check-byte-letter", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "One") + record("DIR2", "Two", b"x") + record("DIR3", "Three"),
        "DIR1": listing([("A.ZIP", 10, "")]),
    })

    # The host writes a NUL check byte for an unsorted directory; as the
    # first record's, it moves the first name before the list's start.
    board("nul-check-byte-first", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Unsorted", b"\x00") + record("DIR2", "Sorted by name"),
        "DIR1": listing([("A.ZIP", 10, "")]),
        "DIR2": listing([("B.ZIP", 20, "")]),
    })

    # 342 records, one more than a list read as one line can hold.
    board("list-too-long", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": b"".join(record("DIR%d" % (i + 1), "Directory %d" % (i + 1))
                            for i in range(342)),
    })

    # A board outside any drive_c folder whose list names its listings from
    # C:\ : they are looked up from the host's root, and found nowhere.
    board("board-outside-drive-c", {
        "VOLTALLY.CFG": b"PCB\\DIR.LST\r\n",
        "PCB/DIR.LST": record("C:\\PCB\\FILES\\DIR1", "Uploads") +
                       record("C:\\PCB\\FILES\\DIR2", "Games"),
        "PCB/FILES/DIR1": listing([("A.ZIP", 10, "")]),
        "PCB/FILES/DIR2": listing([("B.ZIP", 20, "")]),
    })

    # Listings that are no file: a folder, the host's null device, and a
    # name that a Windows editor saved with its own extension.
    board("listing-not-a-file", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "A folder") + record("C:\\DEV\\NULL", "A device") +
                   record("DIR3", "Saved as .TXT"),
        "DIR1/README": b"A folder, not a listing\r\n",
        "dir3.txt": listing([("C.ZIP", 30, "")]),
    })

    # Listings saved with LF line ends: a short one is read as one line, one
    # file counted; a long one is one line too long to read.
    def lf(data):
        return data.replace(b"\r\n", b"\n")
    board("listing-line-feeds", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Short listing") + record("DIR2", "Long listing"),
        "DIR1": lf(listing([("TELIX.ZIP", 331776, "Terminal"), ("QMODEM.ZIP", 298310, "Terminal"),
                            ("DSZ.ZIP", 81920, "Protocol"), ("HSLINK.EXE", 102400, "Protocol")])),
        "DIR2": lf(listing([("F%04d.ZIP" % i, 1000 + i, "File") for i in range(900)])),
    })

    # A line of 40,000 bytes stops the scan: the file after it is not read.
    board("listing-long-line", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Long line"),
        "DIR1": listing([("BEFORE.ZIP", 100, "Counted")]) + b"=" * 40000 + b"\r\n" +
                listing([("AFTER.ZIP", 200, "Not read")], header=False),
    })

    # Sizes read short in every way the check tells, and sizes read whole
    # beside them: one that ends before column 21 with a blank after it, an
    # exponent, a blank field of a continuation line naming a .COM file.
    def at(column, name, size, after=b"  06-01-92  File"):
        return name.ljust(column - 1).encode() + size + after + b"\r\n"
    board("sizes-read-short", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Sizes"),
        "DIR1": at(16, "WHOLE.ZIP", b"123456") +
                at(15, "SEVEN.ZIP", b"1234567", b"  06-01-92  Seven digits from column 15") +
                at(15, "EARLY.ZIP", b"765432", b" 06-01-92  Ends in column 20") +
                at(16, "LATE.ZIP", b"1234567", b"  06-01-92  Ends in column 22") +
                at(16, "COMMA.ZIP", b"238,102", b"  06-01-92  Thousands comma") +
                at(16, "GONE.ZIP", b"-*-[ MISSING ]-*-", b"") +
                at(16, "SHORT.ZIP", b"4321", b"    06-01-92  Ends in column 19") +
                at(16, "EXP.ZIP", b"1.5E3", b"   06-01-92  Exponent") +
                b" " * 31 + b"| needs COMMAND.COM\r\n",
    })

    # Directory numbers: "DIR" in a folder name, a name without a capital
    # "DIR", and two names that print the same number.
    board("directory-numbers", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIRS\\DIR5", "In a DIRS folder") +
                   record("DIRS\\DIR6", "Also in it") + record("DIR1", "One") +
                   record("DIR1A", "One A") + record("dir7", "Lower case"),
        "DIRS/DIR5": listing([("A.ZIP", 10, "")]),
        "DIRS/DIR6": listing([("B.ZIP", 20, "")]),
        "DIR1": listing([("C.ZIP", 30, "")]),
        "DIR1A": listing([("D.ZIP", 40, "")]),
        "dir7": listing([("E.ZIP", 50, "")]),
    })

    # The slips of a first board, which the README's sample check shows: a
    # configuration and a listing saved with LF line ends, a size of seven
    # digits, and a listing named from C:\ on a board outside drive_c.
    board("common-slips", {
        "VOLTALLY.CFG": b"DIR.LST\nDIR3\n",
        "DIR.LST": record("DIR1", "Communications") + record("DIR2", "Games and Puzzles") +
                   record("DIR3", "Sysop only") +
                   record("C:\\PCB\\UPLOAD\\DIR4", "New uploads"),
        "DIR1": listing([("TELIX322.ZIP", 331776, "Telix 3.22 terminal program"),
                         ("QMODEM45.ZIP", 298310, "Qmodem 4.5 test drive")]).replace(b"\r\n", b"\n"),
        "DIR2": listing([("TETRIS.ZIP", 45056, "Falling blocks"),
                         ("NETHACK.LZH", 1512000, "Dungeon adventure"),
                         ("CHESS.EXE", 73728, "Chess against the computer")]),
        "DIR3": listing([("BACKUP.ZIP", 999999, "Not for callers")]),
        "upload/dir4": listing([("NEWFILE.ZIP", 12345, "Just in")]),
    })

    # Listings written in other layouts than the report's columns 16 to 21,
    # each in one: sizes in kilobytes, after the date, after a label, and
    # ending in column 23 with columns 16 to 21 blank.
    board("sizes-in-other-layouts", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Kilobytes") + record("DIR2", "After the date") +
                   record("DIR3", "After a label") + record("DIR4", "Ending in column 23"),
        "DIR1": b"608B9203.ZIP   12k 608 area code list\r\n"
                b"0101PICG.GIF  127K Apr 04, 1992  A picture\r\n"
                b"TOOLS.ZIP       5k  A tool\r\n",
        "DIR2": b"BRAINWSH.ARC  9 Jun 88    23552  Brain teasers\r\n"
                b"CARDS.ZIP    12 Jul 89     4096  Card games\r\n",
        "DIR3": b"800NMBRS.ZIP  Size:    5073  Toll-free numbers\r\n"
                b"UTILS.EXE     Size:   12345  Utilities\r\n",
        "DIR4": b"FIRST.ZIP             123  06-01-92  Small\r\n"
                b"SECOND.ZIP            456  06-01-92  Small too\r\n",
    })

    # Lines that the report counts as files though they name none: a
    # description line indented under its file, continuation lines that name
    # a program in their text, and an entry of another kind whose
    # description mentions a counted one.
    board("lines-naming-no-file", {
        "VOLTALLY.CFG": b"DIRLIST\r\n",
        "DIRLIST": record("DIR1", "Robots"),
        "DIR1": listing([("ROBO31-A.ZIP", 204800, "Robot game, part one")]) +
                b"    PART TWO OF ROBO31-A.ZIP\r\n" +
                b" " * 31 + b"| Unpack the .EXE's into one folder\r\n" +
                b"4DOS402D.ARJ   185344  06-01-92  4DOS, a COMMAND.COM replacement\r\n",
    })


if __name__ == "__main__":
    sys.exit(main())
