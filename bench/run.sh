#!/usr/bin/env bash
# The whole benchmark in one command:  bash bench/run.sh [N]
#
# Builds voltally and the scan benchmarks in build-bench/, writes synthetic
# boards into a scratch folder under /tmp (removed at the end), and prints:
#   1. voltally's full report of a 64-directory board of N lines per listing
#      (default 50,000, about 240 MB) beside `dd bs=512` over the same files
#      and a mawk one-liner, once their figures are checked equal;
#   2. the peak resident size at N = 1,000 (64 directories) and N = 500,000
#      (4 directories, to spare the disk);
#   3. the time per megabyte at N = 5,000, 50,000 and 200,000;
#   4. the Google Benchmark of the scan's inner loop.
# Exit status: 1 when voltally's figures differ from mawk's, 2 when a target
# is missed, 0 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

lines=${1:-50000}
build=build-bench
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTALLY_BENCH=ON \
  -DVOLTALLY_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
voltally=$build/voltally

scratch=$(mktemp -d /tmp/voltally-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
echo "scratch folder $scratch; $(df -h --output=avail /tmp | tail -1 | tr -d ' ') free in /tmp"

status=0
note() { if [ "$1" -gt "$status" ]; then status=$1; fi; }
board() {  # board FOLDER LINES [DIRS]
  python3 bench/make_board.py "$scratch/$1" "$2" --dirs "${3:-64}"
}

echo
echo "== voltally beside the 512-byte read floor and mawk, N = $lines"
board main "$lines"
python3 bench/bench.py compare "$voltally" "$scratch/main" || note $?

echo
echo "== peak resident size"
board n1000 1000
board n500000x4 500000 4
python3 bench/bench.py memory "$voltally" "$scratch/n1000" "$scratch/n500000x4" || note $?
rm -rf "$scratch/n1000" "$scratch/n500000x4"

echo
echo "== growth"
growth=()
for n in 5000 50000 200000; do
  if [ "$n" = "$lines" ]; then
    growth+=("$scratch/main")
  else
    board "n$n" "$n"
    growth+=("$scratch/n$n")
  fi
done
python3 bench/bench.py growth "$voltally" "${growth[@]}" || note $?
rm -rf "$scratch"/n*

echo
echo "== the scan's inner loop (Google Benchmark)"
"$build/bench/voltally_bench" 2>&1 | grep -E '^(BM_|Benchmark|-)'

exit "$status"
