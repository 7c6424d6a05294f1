#!/usr/bin/env bash
# Builds voltally and runs every test, in stages: once as it ships, the lint
# (clang-format and clang-tidy), once more with AddressSanitizer and
# UndefinedBehaviorSanitizer and once with ThreadSanitizer, the end-to-end
# boards under valgrind memcheck, the fuzz regression, the Windows build
# under Wine, and the cross builds for aarch64, armhf and s390x under
# qemu-user. Installs what the tests need that a fresh machine may lack
# (GoogleTest, tmux for the real-terminal test, clang-format and clang-tidy,
# valgrind for the memory check, the mingw-w64 cross compiler, Wine,
# GoogleTest's sources and groff for the Windows build, the Debian cross
# compilers, qemu-user and file for the other processors).
#
#   bash scripts/test.sh [STAGE...]   the stages named (plain, lint,
#                                     sanitized, threads, memcheck, fuzz,
#                                     windows, aarch64, armhf, s390x), or
#                                     all of them
#
# Every stage runs, whatever the one before it gave. Everything the stages
# print goes to the log, build/test.log, whose path is printed first and
# last; the terminal gets one line per stage, "stage NAME: passed|FAILED|
# SKIPPED" and its time, then a line that begins with "SKIPPED:" for every
# test or stage left out, with the reason, and for a failed stage the lines
# of the log that show the failure. The last line counts the stages: "N
# passed, N failed, N skipped", a unit being one stage. The exit status is 1
# when any stage failed, 2 for an unknown stage.
set -euo pipefail
cd "$(dirname "$0")/.."

# The other processors: stage name, Debian architecture, GNU triplet, the
# target's loader, qemu-user's program.
cross_targets=(
  "aarch64 arm64 aarch64-linux-gnu ld-linux-aarch64.so.1 qemu-aarch64"
  "armhf armhf arm-linux-gnueabihf ld-linux-armhf.so.3 qemu-arm"
  "s390x s390x s390x-linux-gnu ld64.so.1 qemu-s390x"
)
all_stages=(plain lint sanitized threads memcheck fuzz windows)
for target in "${cross_targets[@]}"; do
  all_stages+=("${target%% *}")
done
for stage in "$@"; do
  if [[ " ${all_stages[*]} " != *" $stage "* ]]; then
    echo "usage: bash scripts/test.sh [STAGE...], the stages: ${all_stages[*]}" >&2
    exit 2
  fi
done
stages=("$@")
# Whether stage $1 is to run: every one without arguments, else those named.
chosen() {
  [ "${#stages[@]}" = 0 ] || [[ " ${stages[*]} " == *" $1 "* ]]
}

# The terminal keeps descriptor 3; everything else goes to the log.
log="$PWD/build/test.log"
mkdir -p build
: >"$log"
exec 3>&1 >>"$log" 2>&1
# Prints $* on the terminal and in the log.
say() {
  printf '%s\n' "$*" >&3
  printf '%s\n' "$*"
}
say "the full log: $log"

missing=()
[ -e /usr/include/gtest/gtest.h ] || [ -e /usr/local/include/gtest/gtest.h ] ||
  missing+=(libgtest-dev)
command -v tmux >/dev/null 2>&1 || missing+=(tmux)
command -v valgrind >/dev/null 2>&1 || missing+=(valgrind)
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null 2>&1 || missing+=(wine wine64)
[ -e /usr/src/googletest/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v groff >/dev/null 2>&1 || missing+=(groff-base)
command -v file >/dev/null 2>&1 || missing+=(file)
command -v clang-format >/dev/null 2>&1 || missing+=(clang-format)
command -v run-clang-tidy >/dev/null 2>&1 || missing+=(clang-tidy)
for target in "${cross_targets[@]}"; do
  read -r _ _ triplet _ qemu <<<"$target"
  command -v "$triplet-g++" >/dev/null 2>&1 || missing+=("g++-$triplet")
  command -v "$qemu" >/dev/null 2>&1 || missing+=(qemu-user)
done
if [ "${#missing[@]}" -gt 0 ]; then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}") \
      >/dev/null || say "could not install ${missing[*]}: the tests that need it will be skipped"
  else
    say "not installed: ${missing[*]}: the tests that need it will be skipped"
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)

# Prints a SKIPPED line, with the reason it gave, for every test that the
# last ctest in build folder $1 skipped, and lists their names in
# $1/skipped-tests. The reason is the line after GoogleTest's "Skipped", or
# a ctest script's own "SKIPPED:" line.
report_skips() {
  awk -v build="$1" '
    /^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = ""; take = 0; next }
    /: Skipped$/ { take = 1; next }
    take { reason = $0; take = 0; next }
    /^SKIPPED: / && reason == "" { reason = substr($0, 10) }
    /^Skip regular expression found/ {
      print name > (build "/skipped-tests")
      printf "SKIPPED: %s: %s: %s\n", build, name, (reason == "" ? "no reason given" : reason)
    }
  ' "$1/Testing/Temporary/LastTest.log"
  touch "$1/skipped-tests"
}

# ctest in build folder $1 with the options after it, then its skips told.
run_ctest() {
  local build=$1
  shift
  rm -f "$build/skipped-tests"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
  report_skips "$build"
}

# Runs the command "$@" (the program, perhaps under a tool) in a copy of
# every board of tests/boards/ without its expected outputs, in a session of
# its own: no controlling terminal, so the display of whoever runs this is
# not cleared. Each run must end with status 0, or 3 for a board with an
# expected-errors file (a report that is not the board's), and write the
# board's expected report byte for byte; what it wrote on standard error is
# shown when it does not. $1 names the check in its messages; boards_checked
# is set to the number of boards.
check_boards() {
  local label=$1 scratch board name expected status
  shift
  scratch=$(mktemp -d)
  boards_checked=0
  for board in tests/boards/*/; do
    name=$(basename "$board")
    cp -r "$board" "$scratch/$name"
    rm -f "$scratch/$name"/expected-*
    expected=0
    [ -e "${board}expected-errors" ] && expected=3
    status=0
    (cd "$scratch/$name" && setsid -w "$@" </dev/null >"$scratch/$name.report" 2>"$scratch/$name.errors") ||
      status=$?
    if [ "$status" != "$expected" ]; then
      cat "$scratch/$name.errors"
      echo "$label: board $name ended with status $status, not $expected"
      rm -rf "$scratch"
      return 1
    fi
    if ! cmp -s "$scratch/$name.report" "${board}expected-report"; then
      echo "$label: board $name gave another report"
      rm -rf "$scratch"
      return 1
    fi
    boards_checked=$((boards_checked + 1))
  done
  rm -rf "$scratch"
}

# 1. The plain build. The tests are asked for by name: the README's first
# set-up command leaves them out of the same build folder.
stage_plain() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTALLY_TESTS=ON
  cmake --build build -j"$jobs"
  if [ ! -x build/voltally_test ]; then
    echo "the tests were not built: GoogleTest (libgtest-dev) is missing"
    exit 1
  fi
  run_ctest build
}

# 2. The lint: every C++ file as clang-format has it, and the sources held
# to the checks of .clang-tidy, over the compile commands of a build folder
# of its own (build-lint/). The Windows files are not in that build and are
# left to the compiler's warnings.
stage_lint() {
  if ! command -v clang-format >/dev/null 2>&1 || ! command -v run-clang-tidy >/dev/null 2>&1; then
    echo "SKIPPED: clang-format and clang-tidy are not installed, so the lint cannot run"
    exit 77
  fi
  find src tests fuzz bench \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 clang-format --dry-run --Werror
  echo "lint: every C++ file is as clang-format has it"
  cmake -S . -B build-lint -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DVOLTALLY_TESTS=ON
  run-clang-tidy -p build-lint -quiet -j "$jobs" "$PWD/src/.*"
  echo "lint: clang-tidy finds nothing in src/"
}

# 3. The same suite, sanitized. The end-to-end tests then run the sanitized
# binary too. Every report goes to a log file as well as ending its process,
# so a report from a child whose status no test looks at still fails here.
stage_sanitized() {
  local sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_CXX_FLAGS="$sanitizers -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers"
  cmake --build build-asan -j"$jobs"
  local reports="$PWD/build-asan/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  chmod 1777 "$reports"  # some runs are made as an unprivileged user
  ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:log_path=$reports/asan" \
    UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan" \
    run_ctest build-asan
  if [ -n "$(ls -A "$reports")" ]; then
    cat "$reports"/*
    echo "the sanitizers reported the faults above"
    exit 1
  fi
}

# 4. The suite under ThreadSanitizer (build-tsan/), for the read-ahead's
# thread and every lock. The tests that send the program signals, or set it
# a file size limit, are left out: ThreadSanitizer delivers signals its own
# way, late, and there they time out or the limit kills the program. The
# plain and sanitized stages run them.
stage_threads() {
  local sanitizer="-fsanitize=thread"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_CXX_FLAGS="$sanitizer -O1" -DCMAKE_EXE_LINKER_FLAGS="$sanitizer"
  cmake --build build-tsan -j"$jobs"
  local reports="$PWD/build-tsan/sanitizer-reports" test
  rm -rf "$reports" && mkdir -p "$reports"
  chmod 1777 "$reports"
  local signalled=(
    FaultTest.InterruptGivesTheTerminalItsModesBack
    NightlyRunTest.FaultsAtEveryByteAndAllocationLeaveTheDisplayFile
    NightlyRunTest.ASignalMidRunLeavesTheDisplayFileAsItWas
    TerminalFaultTest.SignalsGiveTheTerminalBackWhereverTheyFindTheRun
    TerminalFaultTest.SignalsEndTheRunWhileOutputIsPaused
    TerminalTest.TheKeyWaitStaysInViewWhenTheTerminalIsResized
  )
  for test in "${signalled[@]}"; do
    echo "SKIPPED: build-tsan: $test: it signals the program or sets it a file size limit, and under ThreadSanitizer it times out or the limit kills the program"
  done
  local left_out
  left_out="^($(IFS='|'; echo "${signalled[*]//./\\.}"))\$"
  TSAN_OPTIONS="halt_on_error=1:log_path=$reports/tsan" run_ctest build-tsan -E "$left_out"
  if [ -n "$(ls -A "$reports")" ]; then
    cat "$reports"/*
    echo "ThreadSanitizer reported the races above"
    exit 1
  fi
}

# 5. Every end-to-end board once under memcheck: no error, no leak, and the
# expected report all the same.
stage_memcheck() {
  if ! command -v valgrind >/dev/null 2>&1; then
    echo "SKIPPED: valgrind is not installed, so the memory check of the boards cannot run"
    exit 77
  fi
  check_boards memcheck valgrind -q --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect "$PWD/build/voltally"
  echo "memcheck: $boards_checked boards, no error and no leak"
}

# 6. The fuzz harnesses over their committed corpora and a fixed set of new
# inputs: a sanitizer build of its own in build-fuzz/.
stage_fuzz() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "SKIPPED: clang++ is not installed, so the fuzz harnesses cannot be built"
    exit 77
  fi
  bash fuzz/run.sh --regress
}

# 7. The Windows build, cross-compiled and run under Wine: its unit tests,
# every board, the display and the zip (build-windows/).
stage_windows() {
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || ! command -v wine >/dev/null 2>&1; then
    echo "SKIPPED: the Windows tests need g++-mingw-w64-x86-64, wine and wine64"
    exit 77
  fi
  bash scripts/test_windows.sh
}

# 8 to 10. A build for another processor with Debian's cross compiler, run
# under qemu-user with the target's loader and libraries (build-NAME/): the
# whole suite, with no test left out that the plain build ran; every board
# byte for byte; for the ARM targets the Debian package, unpacked and looked
# at, its licence included; and for armhf the scans once more on a processor
# without NEON. $1 is a line of cross_targets.
stage_cross() {
  local name arch triplet loader qemu
  read -r name arch triplet loader qemu <<<"$1"
  local build="build-$name" root="/usr/$triplet"
  if ! command -v "$triplet-g++" >/dev/null 2>&1 || ! command -v "$qemu" >/dev/null 2>&1 ||
      [ ! -e "$root/lib/$loader" ]; then
    echo "SKIPPED: the $name build needs g++-$triplet and qemu-user"
    exit 77
  fi
  local emulator=("$qemu" -L / "$root/lib/$loader" --library-path "$root/lib")

  mkdir -p "$build"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; echo "$name: configuring failed"; exit 1; }
  cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 ||
    { cat "$build/build.log"; echo "$name: the build failed"; exit 1; }
  if grep -q "warning:" "$build/build.log"; then
    grep -A3 "warning:" "$build/build.log"
    echo "$name: the cross build has warnings"
    exit 1
  fi
  [ -x "$build/voltally_test" ] ||
    { echo "$name: the tests were not built: GoogleTest's sources (googletest) are missing"; exit 1; }

  run_ctest "$build"
  local test
  while read -r test; do
    if ! grep -qxF "$test" build/skipped-tests 2>/dev/null; then
      echo "$name: $test was skipped here but not in the plain build"
      exit 1
    fi
  done <"$build/skipped-tests"

  check_boards "$name" "${emulator[@]}" "$PWD/$build/voltally"
  echo "$name end-to-end: $boards_checked boards, each report byte for byte the expected one"

  if [ "$name" = armhf ]; then
    # A Cortex-R5F has the floating point of Debian's armhf and no NEON:
    # the program must find that out and take the portable scans.
    QEMU_CPU=cortex-r5f run_ctest "$build" -R '^(ByteScanTest|EndToEndTest)\.'
    echo "$name without NEON: the scans and every board pass on a processor without it"
  fi

  case "$arch" in
    arm64) local machine="ARM aarch64" ;;
    armhf) local machine="ARM, EABI5" ;;
    *) return 0 ;;
  esac
  local package="$build/voltally_1.5.0_$arch.deb" scratch
  scratch=$(mktemp -d)
  trap "rm -rf '$scratch'" EXIT  # the function's locals are gone by then
  rm -f "$build"/voltally_*.deb
  (cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; echo "$name: cpack failed"; exit 1; }
  [ -f "$package" ] || { ls "$build"/*.deb; echo "$name: no $package"; exit 1; }
  dpkg-deb -x "$package" "$scratch/package"
  local described depends architecture
  described=$(file -b "$scratch/package/usr/bin/voltally")
  depends=$(dpkg-deb -f "$package" Depends)
  architecture=$(dpkg-deb -f "$package" Architecture)
  echo "$name package: $package: $architecture; usr/bin/voltally: $described; Depends: $depends"
  [ "$architecture" = "$arch" ] || { echo "$name: the package is for $architecture"; exit 1; }
  [[ "$described" == *"$machine"* ]] || { echo "$name: the packaged program is not for $machine"; exit 1; }
  local libc='(^|, )libc6 \(>= [0-9.]+\)'
  [[ "$depends" =~ $libc ]] || { echo "$name: Depends does not name the C library with its version"; exit 1; }
  [ "$("${emulator[@]}" "$scratch/package/usr/bin/voltally" --version)" = "voltally 1.5 (02/15/92)" ] ||
    { echo "$name: the packaged program does not run"; exit 1; }
  cmake -DCOPYRIGHT="$scratch/package/usr/share/doc/voltally/copyright" -DLICENSE="$PWD/LICENSE" \
    -P tests/packaging/copyright_check.cmake || { echo "$name: the package has no licence"; exit 1; }
  echo "$name package: usr/share/doc/voltally/copyright gives LICENSE in Debian's copyright format"
}

passed=0
failed=0
skipped=0
failures=()
# Runs stage $1, the function $2 with the arguments after it, in a shell of
# its own that stops at its first failing command, its output into the log;
# exit status 77 means the stage was skipped, and it said why. On the
# terminal: the stage's line with its time, wall clock and processor (its
# processes' user and system time, for a guess at a machine with fewer
# cores), its SKIPPED lines, and for a failed stage what shows the failure.
run_stage() {
  local name=$1 cpu_before status started=$SECONDS from
  shift
  chosen "$name" || return 0
  children_cpu
  cpu_before=$cpu_now
  printf 'stage %s: ' "$name" >&3
  printf '\n== stage %s\n' "$name"
  from=$(($(wc -c <"$log") + 1))
  set +e
  (
    set -e
    "$@"
  ) 3>&-
  status=$?
  set -e
  children_cpu
  local took="in $((SECONDS - started)) s, processor $((cpu_now - cpu_before)) s" verdict
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
    verdict="passed $took"
  elif [ "$status" = 77 ]; then
    skipped=$((skipped + 1))
    verdict="SKIPPED $took"
  else
    failed=$((failed + 1))
    failures+=("$name")
    verdict="FAILED (status $status) $took"
  fi
  echo "$verdict" >&3
  tail -c +"$from" "$log" | { grep -a '^SKIPPED: ' || true; } | printable >&3
  if [ "$status" != 0 ] && [ "$status" != 77 ]; then
    tail -c +"$from" "$log" | failure_lines | printable >&3
  fi
  echo "stage $name: $verdict"
}
# Standard input without the carriage return of a line from Windows and with
# every other control character but tab as "?": a test's output may hold any
# byte, and none of them is to move the cursor or change the terminal.
printable() {
  LC_ALL=C sed 's/\r$//' | LC_ALL=C tr '\000-\010\013-\037\177' '?'
}
# The lines of a failed stage's output, on standard input, that show why it
# failed, indented: the output of each test that ctest saw fail, without
# GoogleTest's frame; a CMake error with its message; ctest's list of the
# failed tests; the compiler's and the sanitizers' errors; and the stage's
# last lines, which say what it found. At most `kept` lines; the rest are in
# the log.
failure_lines() {
  awk -v logfile="$log" -v kept=80 '
    BEGIN {
      ctest = "^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: |^[0-9]+% tests passed"
      frame = "^\\[ *(==========|----------|PASSED|RUN|OK) *\\]|^Running main\\(\\)|" \
              "^Note: Google Test filter|^ *[0-9]+ FAILED TESTS?$|^\\[  FAILED  \\] ([0-9]+ tests?, listed below:|[^ ]+)$"
      errors = ": (fatal )?error:|: warning:|undefined reference|^==[0-9]+==|runtime error:|^SUMMARY: "
    }
    {
      line[NR] = $0
      if ($0 ~ ctest) block = ""
      if (block == "cmake" && $0 !~ /^  / && $0 != "") block = ""
      if (block == "list" && $0 !~ /^[ \t]/) block = ""
      if ($0 ~ ctest && $0 ~ /\*\*\*(Failed|Exception|Timeout|Not Run)/) block = "test"
      else if (block == "" && $0 ~ /^CMake Error/) block = "cmake"
      else if ($0 ~ /^The following tests FAILED:/) block = "list"
      if ($0 !~ /^[ \t]*$/ && !(block == "test" && $0 ~ frame) && (block != "" || $0 ~ errors))
        shown[NR] = 1
    }
    END {
      for (i = NR - 9; i <= NR; i++) if (i > 0 && line[i] !~ /^[ \t]*$/) shown[i] = 1
      for (i = 1; i <= NR; i++) {
        if (!(i in shown)) continue
        if (++count > kept) { left++; continue }
        print "    " line[i]
      }
      if (left) printf "    ... %d lines more in %s\n", left, logfile
    }
  '
}
# Sets cpu_now to the seconds of user and system time of this shell's
# finished children; times must run in this shell itself, as a subshell's
# children are its own.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
children_cpu() {
  times >"$cpu_file"
  cpu_now=$(awk 'NR == 2 {
    total = 0
    for (i = 1; i <= 2; i++) { split($i, part, "m"); total += part[1] * 60 + part[2] }
    printf "%d", total
  }' "$cpu_file")
}

run_stage plain stage_plain
run_stage lint stage_lint
run_stage sanitized stage_sanitized
run_stage threads stage_threads
run_stage memcheck stage_memcheck
run_stage fuzz stage_fuzz
run_stage windows stage_windows
for target in "${cross_targets[@]}"; do
  run_stage "${target%% *}" stage_cross "$target"
done

echo
[ "$failed" = 0 ] || say "failed stages: ${failures[*]}"
say "$passed passed, $failed failed, $skipped skipped; the full log: $log"
[ "$failed" = 0 ]
