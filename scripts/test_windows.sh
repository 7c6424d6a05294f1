#!/usr/bin/env bash
# The Windows build, cross-compiled with mingw-w64 and tested under Wine: the
# unit tests, every end-to-end board against the same expected report as the
# Linux build, boards as an operator on Windows places and runs them, the
# lost-output line for a closed pipe and a closed handle, the display and
# the key wait on a console (tmux), and the zip's contents.
# scripts/test.sh calls it after the Linux tests, with the Linux build in
# build/ for the display comparison. Without the cross compiler or Wine it
# says so and ends with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || ! command -v wine >/dev/null 2>&1; then
  echo "SKIPPED: the Windows tests need g++-mingw-w64-x86-64, wine and wine64"
  exit 0
fi

jobs=$(nproc 2>/dev/null || echo 2)
build=build-windows
started=$SECONDS

fail() {
  echo "windows: $*"
  exit 1
}

# 1. The cross build, warnings included.
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; fail "configuring failed"; }
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log"; fail "the build failed"; }
[ -f "$build/voltally_test.exe" ] ||
  fail "the Windows tests were not built: GoogleTest's sources (googletest) are missing"
if grep -q "warning:" "$build/build.log"; then
  grep -A3 "warning:" "$build/build.log"
  fail "the cross build has warnings"
fi
exe="$PWD/$build/voltally.exe"

# A Wine prefix of the build's own, made once, so that its first-run
# messages stay out of the tests; one server kept for all the runs.
export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; fail "no Wine prefix"; }
fi
wineserver -p 2>/dev/null || true  # already running: each run starts it again
scratch=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT

# Prints a SKIPPED line, with its reason, for every test that GoogleTest's
# XML report $1 marks as skipped. The reason is the skip's message after its
# first line, which names the file and line.
report_skips() {
  awk -v build="$build" '
    /<testcase / {
      suite = name = ""
      if (match($0, / classname="[^"]*"/)) suite = substr($0, RSTART + 12, RLENGTH - 13)
      if (match($0, / name="[^"]*"/)) name = substr($0, RSTART + 7, RLENGTH - 8)
      skipped = $0 ~ / result="skipped"/
    }
    skipped && match($0, /<skipped message="[^"]*"/) {
      reason = substr($0, RSTART + 18, RLENGTH - 19)
      sub(/^[^&]*&#x0A;/, "", reason)
      gsub(/&#x0A;/, " ", reason)
      gsub(/&quot;/, "\"", reason); gsub(/&apos;/, "\047", reason)
      gsub(/&lt;/, "<", reason); gsub(/&gt;/, ">", reason); gsub(/&amp;/, "\\&", reason)
      printf "SKIPPED: %s: %s.%s: %s\n", build, suite, name, (reason == "" ? "no reason given" : reason)
      skipped = 0
    }
  ' "$1"
}

# 2. The unit tests: all but the console tests without a console, then the
# console tests in a terminal of their own (without one they would skip).
# GoogleTest's XML reports name each skipped test and its reason.
console_tests='Win32Console*'
setsid -w wine "$build/voltally_test.exe" "--gtest_filter=-$console_tests" \
  "--gtest_output=xml:Z:$scratch/unit.xml" </dev/null >"$scratch/unit.log" 2>&1 ||
  { cat "$scratch/unit.log"; fail "unit tests failed"; }
grep -E '^\[ +(PASSED|SKIPPED|FAILED) +\] [0-9]' "$scratch/unit.log" | sed 's/^/windows unit: /'
report_skips "$scratch/unit.xml"
timeout 120 script -qec "wine $build/voltally_test.exe --gtest_filter='$console_tests' --gtest_output=xml:Z:$scratch/console.xml" \
  /dev/null </dev/null >"$scratch/console.log" 2>&1 ||
  { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$scratch/console.log"; fail "console tests failed"; }
report_skips "$scratch/console.xml"
console_passed=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$scratch/console.log" | tr -d '\r' |
  grep -oE 'PASSED[^0-9]*[0-9]+' | grep -oE '[0-9]+$' || true)
[ "${console_passed:-0}" -ge 3 ] || { cat "$scratch/console.log"; fail "the console tests did not run"; }
echo "windows unit: $console_passed console tests passed in a terminal"

# Runs voltally.exe on a copy of board $1 without a console; the report goes
# where the caller's redirection of standard output points.
run_board() {
  local board=$1 name
  name=$(basename "$board")
  rm -rf "${scratch:?}/$name"
  cp -r "$board" "$scratch/$name"
  rm -f "$scratch/$name"/expected-*
  (cd "$scratch/$name" && setsid -w wine "$exe" </dev/null 2>"$scratch/$name.errors")
}

# 3. Every board gives the very bytes the Linux build is held to, and its
# status: 3, with its lines on standard error, for a board whose report is
# not the board's.
boards=0
for board in tests/boards/*/; do
  name=$(basename "$board")
  status=0
  run_board "$board" >"$scratch/$name.report" || status=$?
  if [ -e "${board}expected-errors" ]; then
    # The lines name the host's paths, and a board may name a device that
    # only one host has (/dev/null): their count may differ, not their kind.
    [ "$status" = 3 ] || fail "board $name: exit status $status, not 3"
    grep -q '^voltally: ' "$scratch/$name.errors" ||
      { cat "$scratch/$name.errors"; fail "board $name: no line on standard error"; }
  else
    [ "$status" = 0 ] || fail "board $name: exit status $status"
    [ ! -s "$scratch/$name.errors" ] || { cat "$scratch/$name.errors"; fail "board $name wrote to standard error"; }
  fi
  cmp "$scratch/$name.report" "${board}expected-report" || fail "board $name gave another report"
  boards=$((boards + 1))
done
[ "$boards" -gt 0 ] || fail "no board found"
echo "windows end-to-end: $boards boards, each report byte for byte the expected one"
# Started in a folder whose name code page 437 cannot write: the board's own
# names are all it needs.
mkdir -p "$scratch/Дмитрий"
cp -r tests/boards/overview-road "$scratch/Дмитрий/board"
status=0
(cd "$scratch/Дмитрий/board" && setsid -w wine "$exe" </dev/null 2>/dev/null >"$scratch/named.report") ||
  status=$?
[ "$status" = 3 ] || fail "a board in a folder named Дмитрий: exit status $status, not 3"
cmp "$scratch/named.report" tests/boards/overview-road/expected-report ||
  fail "a board in a folder named Дмитрий"
# The check finds on Windows what it finds on Linux: its findings, after the
# drive lines (Windows' own drives here), are those of the expected check, and
# so is its exit status.
checked=0
for name in real-listings listing-bytes sizes-read-short two-directories; do
  board=tests/boards/$name
  rm -rf "${scratch:?}/$name"
  cp -r "$board" "$scratch/$name"
  rm -f "$scratch/$name/expected-report" "$scratch/$name/expected-check"
  status=0
  (cd "$scratch/$name" && setsid -w wine "$exe" --check </dev/null >"$scratch/$name.check") || status=$?
  expected_status=1
  grep -q ', 0 problems, ' "$board/expected-check" && expected_status=0
  [ "$status" = "$expected_status" ] || fail "check of $name: exit status $status"
  # A host path the findings name is the board's folder there, /board here.
  board_folder="Z:$(printf '%s' "$scratch/$name" | tr / '\\')\\"
  sed '1,/^the current folder/d' "$scratch/$name.check" | FROM="$board_folder" awk '
    { from = ENVIRON["FROM"]
      while ((at = index($0, from)) > 0) $0 = substr($0, 1, at - 1) "/board/" substr($0, at + length(from))
      print }' | cmp - <(sed '1,/^the current folder/d' "$board/expected-check") ||
    fail "check of $name: other findings"
  checked=$((checked + 1))
done
echo "windows check: $checked boards, each with the findings of the Linux build"
# The answer's bytes as on Linux: a line feed alone ends it.
setsid -w wine "$exe" --version </dev/null | cmp - <(printf 'voltally 1.5 (02/15/92)\n') || fail "--version"

# 4. Boards as an operator on Windows places and runs them; host paths as
# Windows writes them (the scratch folder is Z:\tmp\... here).
winscratch="Z:$(printf '%s' "$scratch" | tr / '\\')"
# Copies board $1 to the folder $2 below the scratch folder and runs the
# check there; its lines go to $scratch/placed.check.
check_placed() {
  rm -rf "${scratch:?}/$2"
  mkdir -p "$(dirname "$scratch/$2")"
  cp -r "$1" "$scratch/$2"
  rm -f "$scratch/$2/expected-report" "$scratch/$2/expected-check"
  (cd "$scratch/$2" && setsid -w wine "$exe" --check </dev/null >"$scratch/placed.check" 2>&1) || true
}
# A folder that code page 437 cannot spell is shown by its name, in both forms.
check_placed tests/boards/two-directories "Дмитрий/board"
grep -qxF "the current folder, $winscratch\\Дмитрий\\board, is $winscratch\\Дмитрий\\board" \
  "$scratch/placed.check" || { cat "$scratch/placed.check"; fail "the check in a folder named Дмитрий"; }
# A drive folder spelt as the operator typed it, on the way to the board.
for spelling in DRIVE_C Drive_c; do
  check_placed tests/boards/board-outside-drive-c "emu/$spelling"
  printf 'C: is %s\\emu\\%s, the folder %s above the current folder\n' "$winscratch" "$spelling" "$spelling" |
    cmp - <(head -1 "$scratch/placed.check") || { cat "$scratch/placed.check"; fail "the check in $spelling"; }
  grep -qx '2 directories, 0 problems, 0 notes' "$scratch/placed.check" ||
    { cat "$scratch/placed.check"; fail "the check in $spelling"; }
  (cd "$scratch/emu/$spelling" && setsid -w wine "$exe" </dev/null 2>/dev/null) >"$scratch/placed.report"
  grep -qE '^ 1\) Uploads +10  \( +10\) +1  \( +1\)'$'\r''$' "$scratch/placed.report" ||
    { cat "$scratch/placed.report"; fail "a board in $spelling: its listings were not found on its drive"; }
done
echo "windows host paths: drive folders in any case and a folder outside code page 437, as Windows names them"

# A board whose second listing is a device of the host that never ends.
cp -r tests/boards/two-directories "$scratch/device"
rm "$scratch/device/expected-report" "$scratch/device/expected-check" "$scratch/device/lists/Dir2"
ln -s /dev/zero "$scratch/device/lists/DIR2"
# The check says the report reads the device, though Wine cannot tell its
# attributes, and opens nothing.
check_placed "$scratch/device" device-checked
device_line="LISTS\\DIR2: note: $winscratch\\device-checked\\lists\\DIR2 is a device, not a file"
device_line+=" (the check opens no device), so the report reads what the device gives as the listing"
grep -qxF "$device_line" "$scratch/placed.check" ||
  { cat "$scratch/placed.check"; fail "the check of a listing that is a device"; }
echo "windows device: the check names a listing that is a device of the host"

# Ctrl-C (here SIGINT, which Wine makes the console's Ctrl-C event) ends a
# run with a failing status, so that no "&& move" takes its half report:
# the report reads the device board's endless listing.
(cd "$scratch/device" && exec setsid wine "$exe" </dev/null >"$scratch/device.report" 2>/dev/null) &
reader=$!
for _ in $(seq 100); do
  grep -q ' 1) ' "$scratch/device.report" 2>/dev/null && break
  sleep 0.1
done
kill -INT "$reader"
status=0
wait "$reader" || status=$?
# Wine hands on the low byte of STATUS_CONTROL_C_EXIT (C000013Ah).
[ "$status" = 58 ] || fail "a run ended by Ctrl-C: exit status $status"
! grep -q '@XFF' "$scratch/device.report" || fail "a run ended by Ctrl-C wrote its report whole"
# With --output, the same Ctrl-C leaves the display file as it was and no
# new file beside it.
printf 'yesterday\r\n' >"$scratch/device/STATS.TXT"
before=$(ls -a "$scratch/device")
(cd "$scratch/device" && exec setsid wine "$exe" --output STATS.TXT </dev/null >/dev/null 2>&1) &
reader=$!
for _ in $(seq 100); do
  [ "$(ls -a "$scratch/device")" != "$before" ] && break
  sleep 0.1
done
[ "$(ls -a "$scratch/device")" != "$before" ] || fail "a run with --output made no new file"
sleep 0.5
kill -INT "$reader"
status=0
wait "$reader" || status=$?
[ "$status" = 58 ] || fail "a run with --output ended by Ctrl-C: exit status $status"
[ "$(ls -a "$scratch/device")" = "$before" ] ||
  fail "a run with --output ended by Ctrl-C left $(ls -a "$scratch/device" | tr '\n' ' ')"
printf 'yesterday\r\n' | cmp - "$scratch/device/STATS.TXT" ||
  fail "a run with --output ended by Ctrl-C changed the display file"
echo "windows interrupt: Ctrl-C ends the run with STATUS_CONTROL_C_EXIT, and leaves no new file of --output"

# 5. Lost output: a pipe whose reader has gone before the first byte, and no
# standard output at all. One line on standard error and status 1.
expect_lost() {
  local what=$1 reason=$2 status=$3
  [ "$status" = 1 ] || fail "$what: exit status $status"
  printf 'voltally: the report could not be written whole: %s\n' "$reason" | cmp - "$scratch/overview-road.errors" ||
    fail "$what: another line on standard error"
}
mkfifo "$scratch/pipe"
exec 3<>"$scratch/pipe" 4>"$scratch/pipe" 3<&-  # a writer, and no reader left
status=0
run_board tests/boards/overview-road >&4 || status=$?
exec 4>&-
expect_lost "closed pipe" "Broken pipe" "$status"
status=0
run_board tests/boards/overview-road >&- || status=$?
expect_lost "closed standard output" "Bad file descriptor" "$status"
echo "windows lost output: a closed pipe and a closed handle give the line and status 1"

# 5b. --output: the display file replaced by the system's replace call only
# by a report that is the board's, kept otherwise, and no new file left.
for case in "two-directories 0 old" "two-directories 0 new" "overview-road 3 old"; do
  read -r name expected old <<<"$case"
  rm -rf "${scratch:?}/$name" && cp -r "tests/boards/$name" "$scratch/$name"
  rm -f "$scratch/$name"/expected-*
  [ "$old" = new ] || printf 'yesterday\r\n' >"$scratch/$name/STATS.TXT"
  before=$(ls -a "$scratch/$name")
  status=0
  (cd "$scratch/$name" && setsid -w wine "$exe" --output STATS.TXT </dev/null >"$scratch/$name.out" \
    2>"$scratch/$name.errors") || status=$?
  [ "$status" = "$expected" ] || { cat "$scratch/$name.errors"; fail "--output on $name: exit status $status"; }
  [ ! -s "$scratch/$name.out" ] || fail "--output on $name wrote to standard output"
  after=$(ls -a "$scratch/$name")
  [ "$old" = old ] || before=$(printf '%s\n' "$before" STATS.TXT | sort)
  [ "$(printf '%s\n' "$after" | sort)" = "$(printf '%s\n' "$before" | sort)" ] ||
    fail "--output on $name left another file: $after"
  if [ "$expected" = 0 ]; then
    cmp "$scratch/$name/STATS.TXT" "tests/boards/$name/expected-report" || fail "--output on $name: another display file"
  else
    printf 'yesterday\r\n' | cmp - "$scratch/$name/STATS.TXT" || fail "--output on $name did not keep the display file"
    grep -q 'STATS.TXT is kept as it was' "$scratch/$name.errors" || fail "--output on $name: no word of the file kept"
  fi
done
echo "windows --output: the display file replaced by a report that is the board's, kept otherwise"

# 6. The display on a console: Wine draws the console in a tmux pane, which
# must show what the Linux build shows in the same pane, cursor included.
if command -v tmux >/dev/null 2>&1 && [ -x build/voltally ]; then
  # Runs "$@" in a fresh pane of $1 x $2 in board $3; the screen and the cursor
  # go to $4. With $5, waits for that text and then presses a key. Standard
  # error, which names the host's own paths, goes to a file of its own.
  show() {
    local columns=$1 rows=$2 board=$3 out=$4 prompt=${5:-} socket="$scratch/tmux.sock"
    shift 5
    rm -rf "${scratch:?}/shown" && cp -r "$board" "$scratch/shown" && rm -f "$scratch/shown/expected-report"
    local tmux="tmux -u -S $socket -f /dev/null"
    $tmux new-session -d -x "$columns" -y "$rows" \
      "cd '$scratch/shown' && $* 2>'$scratch/shown.errors'; $tmux wait-for -S voltally-done; sleep 60"
    if [ -n "$prompt" ]; then
      for _ in $(seq 100); do
        $tmux capture-pane -p -t 0 | grep -q "$prompt" && break
        sleep 0.1
      done
      $tmux send-keys -t 0 x
    fi
    timeout 30 $tmux wait-for voltally-done || { $tmux kill-server; fail "$board in a pane of $columns x $rows did not end"; }
    { $tmux capture-pane -p -t 0; $tmux display-message -p 'cursor #{cursor_y},#{cursor_x}'; } >"$out"
    $tmux kill-server
  }
  shown=0
  while read -r columns rows board prompt; do
    [ "$prompt" = "-" ] && prompt=""
    show "$columns" "$rows" "$board" "$scratch/linux.screen" "$prompt" "$PWD/build/voltally"
    show "$columns" "$rows" "$board" "$scratch/windows.screen" "$prompt" wine "$exe"
    # The run's last lines are on the screen, so the panes are not both blank.
    grep -qE '@XFF|Hit any key' "$scratch/linux.screen" || fail "$board: the Linux build showed no report"
    diff "$scratch/linux.screen" "$scratch/windows.screen" ||
      fail "$board in a pane of $columns x $rows: the console shows another display"
    shown=$((shown + 1))
  done <<'PANES'
80 25 tests/boards/overview-road -
80 10 tests/boards/real-listings -
60 12 tests/boards/configuration-items -
80 25 tests/boards/type-mismatch Hit.any.key
PANES
  # Standard output the console's input device (> CONIN$), which is the
  # console as much as its screen is: the display is drawn.
  show 80 25 tests/boards/overview-road "$scratch/linux.screen" "" "$PWD/build/voltally"
  show 80 25 tests/boards/overview-road "$scratch/windows.screen" "" wine cmd /c "'$exe > CONIN\$'"
  diff "$scratch/linux.screen" "$scratch/windows.screen" || fail "> CONIN\$: the console shows another display"
  shown=$((shown + 1))
  echo "windows display: $shown panes, each the same as the Linux build's"
else
  echo "SKIPPED: the display comparison needs tmux and the Linux build in build/"
fi

# 7. The zip: exactly the program and the three texts, with CR LF line ends.
(cd "$build" && cpack -G ZIP >cpack.log 2>&1) || { cat "$build/cpack.log"; fail "cpack failed"; }
zip="$build/voltally-1.5.0-win64.zip"
[ -f "$zip" ] || fail "no $zip"
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/$zip")
listing=$(cd "$scratch/zip" && find . -type f | sort | tr '\n' ' ')
expected="./voltally-1.5.0-win64/LICENSE.txt ./voltally-1.5.0-win64/README.txt"
expected+=" ./voltally-1.5.0-win64/voltally-manual.txt ./voltally-1.5.0-win64/voltally.exe "
[ "$listing" = "$expected" ] || fail "the zip holds $listing"
unpacked="$scratch/zip/voltally-1.5.0-win64"
sed 's/$/\r/' README.md | cmp - "$unpacked/README.txt" || fail "README.txt is not README.md with CR LF"
sed 's/$/\r/' LICENSE | cmp - "$unpacked/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
grep -q '^NAME' "$unpacked/voltally-manual.txt" || fail "the manual has no NAME section"
if grep -qE '^\.(TH|SH)|\x08' "$unpacked/voltally-manual.txt" || grep -qv $'\r$' "$unpacked/voltally-manual.txt"; then
  fail "the manual is not plain text with CR LF line ends"
fi
setsid -w wine "$unpacked/voltally.exe" --version </dev/null | cmp - <(printf 'voltally 1.5 (02/15/92)\n') ||
  fail "the zip's voltally.exe does not run"
echo "windows package: $zip holds voltally.exe, README.txt, voltally-manual.txt and LICENSE.txt"

echo "windows: all passed in $((SECONDS - started)) s"
