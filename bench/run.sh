#!/usr/bin/env bash
# The whole benchmark in one command:  bash bench/run.sh
#
# Builds voltally and the scan benchmarks in build-bench/, and the two small
# helpers bench/floor.cpp and bench/evict.cpp beside them, writes synthetic
# boards (bench/make_board.py) into a scratch folder under /tmp, removed at the
# end, and prints, each figure beside its target with "met" or "MISSED":
#   1. voltally over 64 listings of 50,000 lines (about 245 MB) beside a mawk
#      one-liner, grep -c and dd bs=64k over the same files, once voltally's
#      figures are checked against mawk's;
#   2. the same board cold: voltally beside cat, the listings dropped from the
#      page cache before each run;
#   3. the time per byte of seven boards of hard listings (4 of about 16 MB
#      each) against that of the usual board, their figures checked first;
#   4. voltally --check beside the report, on the board of 1 and on 341
#      listings of 20 lines, the most a list file can hold;
#   5. the peak resident size at 4 listings of 1,000 and of 500,000 lines;
#   6. the time per megabyte at 16 listings of 20,000, 50,000 and 200,000 lines;
#   7. the usual board, 341 listings of 1 and of 200 lines, beside the floor of
#      its system calls and the mawk one-liner;
#   8. the 341 listings of 1 line named in lower case on the disk, alone and
#      among 10,000 other files, against the exact spelling;
#   9. the system calls per directory of the 341 listings of 1 line (strace);
#  10. the bytes the report of 341 directories sends to a pseudo-terminal of
#      80 x 25, 40 x 25 and 80 x 50, against the text it shows;
#  11. the Google Benchmark of the scan's inner loop, if it builds;
#  12. where the aarch64 cross compiler and qemu-aarch64 are installed, the
#      aarch64 build with NEON beside the same build capped at the portable
#      scans, both under qemu: an indicative figure only, as emulated time is
#      no measure of an ARM processor.
# VOLTALLY_SCAN_LEVEL (portable, sse2, avx2; auto when unset) caps the scans of
# the voltally timed here (built in build-bench-<level>), and section 1 then
# also times it beside the processor's best (build-bench).
# Takes about three minutes, and about 700 MB of /tmp at most.
# Exit status: 1 when voltally's figures differ from those expected, 2 when a
# target is missed, 0 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

build="build-bench"
jobs=$(nproc 2>/dev/null || echo 2)
level=${VOLTALLY_SCAN_LEVEL:-auto}
[ "$level" = auto ] || build="build-bench-$level"

# voltally alone must build; the Google Benchmark part is left out when the
# library is missing or scan_benchmark.cpp does not build.
with_bench=yes
if ! cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTALLY_BENCH=ON \
    -DVOLTALLY_TESTS=OFF -DVOLTALLY_SCAN_LEVEL="$level" >/dev/null 2>&1; then
  with_bench="no: Google Benchmark not found"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTALLY_BENCH=OFF \
    -DVOLTALLY_TESTS=OFF -DVOLTALLY_SCAN_LEVEL="$level" >/dev/null
fi
cmake --build "$build" -j"$jobs" --target voltally >/dev/null
if [ "$with_bench" = yes ] &&
    ! cmake --build "$build" -j"$jobs" --target voltally_bench >"$build/bench-build.log" 2>&1; then
  with_bench="no: bench/scan_benchmark.cpp does not build (see $build/bench-build.log)"
fi
voltally=$build/voltally
best_voltally=build-bench/voltally
if [ "$level" != auto ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTALLY_TESTS=OFF \
    -DVOLTALLY_SCAN_LEVEL=auto >/dev/null
  cmake --build build-bench -j"$jobs" --target voltally >/dev/null
fi
# The floor of the usual board's work, and the page cache's eviction for the
# cold runs: plain programs of the C library's calls only.
"${CXX:-c++}" -O2 -o "$build/floor" bench/floor.cpp
"${CXX:-c++}" -O2 -o "$build/evict" bench/evict.cpp

scratch=$(mktemp -d /tmp/voltally-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
echo "scratch folder $scratch; $(df -h --output=avail /tmp | tail -1 | tr -d ' ') free in /tmp"

status=0
note() { if [ "$1" -gt "$status" ]; then status=$1; fi; }
board() {  # board FOLDER ARGUMENTS...
  local folder=$scratch/$1
  shift
  python3 bench/make_board.py "$folder" "$@"
}

echo
echo "== 1. voltally beside mawk, grep and dd bs=64k: 64 listings of 50,000 lines"
board main 50000
python3 bench/bench.py compare "$voltally" "$scratch/main" || note $?
if [ "$level" != auto ]; then
  echo
  echo "== 1b. the scans capped at $level beside the processor's best, on the same board"
  python3 bench/bench.py levels "$voltally" "$best_voltally" "$scratch/main" || note $?
fi

echo
echo "== 2. the same board cold: voltally beside cat, both after the listings are evicted"
python3 bench/bench.py cold "$voltally" "$build/evict" "$scratch/main" || note $?

echo
echo "== 3. hard listings: time per byte against the usual board's"
hard=()
for kind in dots nuls commas tabs empty long near; do
  board "hard-$kind" --hard "$kind"
  hard+=("$scratch/hard-$kind")
done
python3 bench/bench.py hard "$voltally" "$scratch/main" "${hard[@]}" || note $?
rm -rf "$scratch"/hard-*

echo
echo "== 4. voltally --check beside the report: the board of 1, and 341 small listings"
board n20x341 20 --dirs 341
python3 bench/bench.py check "$voltally" "$scratch/main" "$scratch/n20x341" || note $?
rm -rf "$scratch/main" "$scratch/n20x341"

echo
echo "== 5. peak resident size: 4 listings of 1,000 and of 500,000 lines"
board n1000x4 1000 --dirs 4
board n500000x4 500000 --dirs 4
python3 bench/bench.py memory "$voltally" "$scratch/n1000x4" "$scratch/n500000x4" || note $?
rm -rf "$scratch"/n*

echo
echo "== 6. time per megabyte: 16 listings of 20,000, 50,000 and 200,000 lines"
growth=()
for n in 20000 50000 200000; do
  board "n${n}x16" "$n" --dirs 16
  growth+=("$scratch/n${n}x16")
done
python3 bench/bench.py growth "$voltally" "${growth[@]}" || note $?
rm -rf "$scratch"/n*

echo
echo "== 7. the usual board: 341 listings beside the floor (open, fstat, reads, close per"
echo "      listing, a write per line) and the mawk one-liner"
board n1x341 1 --dirs 341
board n200x341 200 --dirs 341
python3 bench/bench.py usual "$voltally" "$build/floor" "$scratch/n1x341" "$scratch/n200x341" ||
  note $?
rm -rf "$scratch/n200x341"

echo
echo "== 8. names in another case: the listings named in lower case on the disk"
board lower 1 --dirs 341 --lower
board lower-among-10000 1 --dirs 341 --lower --others 10000
python3 bench/bench.py case "$voltally" "$scratch/n1x341" "$scratch/lower" \
  "$scratch/lower-among-10000" --floor "$build/floor" || note $?
rm -rf "$scratch/lower" "$scratch/lower-among-10000"

echo
echo "== 9. system calls per directory: 341 listings of 1 line"
if ! command -v strace >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq strace) >/dev/null ||
    true
fi
if command -v strace >/dev/null 2>&1; then
  python3 bench/bench.py syscalls "$voltally" "$scratch/n1x341" || note $?
else
  echo "left out: strace is not installed"
fi

echo
echo "== 10. the display: bytes sent to a pseudo-terminal for 341 directories"
python3 bench/bench.py display "$voltally" "$scratch/n1x341" || note $?
rm -rf "$scratch/n1x341"

echo
echo "== 11. the scan's inner loop (Google Benchmark)"
if [ "$with_bench" = yes ]; then
  "$build/bench/voltally_bench" 2>&1 | grep -E '^(BM_|Benchmark|-)'
else
  echo "left out ($with_bench)"
fi

# 6. The NEON scans under emulation: two aarch64 builds of their own, one
# capped at the portable scans, run by qemu-aarch64 with the target's loader.
emulated_neon() {
  local root=/usr/aarch64-linux-gnu loader
  loader=$root/lib/ld-linux-aarch64.so.1
  if ! command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || ! command -v qemu-aarch64 >/dev/null 2>&1 ||
      [ ! -e "$loader" ]; then
    echo "left out: needs g++-aarch64-linux-gnu and qemu-user"
    return 0
  fi
  local cap
  for cap in auto portable; do
    cmake --no-warn-unused-cli -S . -B "build-bench-aarch64-$cap" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTALLY_TESTS=OFF -DVOLTALLY_SCAN_LEVEL="$cap" >/dev/null
    cmake --build "build-bench-aarch64-$cap" -j"$jobs" --target voltally >/dev/null
  done
  board emulated 50000 --dirs 16
  python3 bench/bench.py emulated "qemu-aarch64 -L / $loader --library-path $root/lib" \
    build-bench-aarch64-auto/voltally build-bench-aarch64-portable/voltally "$scratch/emulated" ||
    note $?
  rm -rf "$scratch/emulated"
}
echo
echo "== 12. aarch64 under qemu-aarch64, NEON beside portable (indicative only)"
emulated_neon

echo
echo "exit status $status (1: figures differ, 2: a target missed, 0: all met)"
exit "$status"
