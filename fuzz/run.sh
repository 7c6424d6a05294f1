#!/usr/bin/env bash
# Builds the libFuzzer harnesses in build-fuzz/ and runs them.
#   fuzz/run.sh SECONDS   runs each harness for SECONDS, all at once, on a
#                         scratch copy of its corpus; prints each one's exec/s
#   fuzz/run.sh --regress runs each harness over its committed corpus and a
#                         fixed number of new inputs from a fixed seed
# A harness that finds a fault leaves its input as build-fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."

fuzzers=(input_reader_fuzzer numeric_value_fuzzer directory_list_fuzzer board_run_fuzzer
  name_lookup_fuzzer)
# New inputs per harness in --regress mode: about 20 s each (the input
# reader's long runs near the text limit make it the slowest by far).
declare -A regress_runs=(
  [input_reader_fuzzer]=5000
  [numeric_value_fuzzer]=2000000
  [directory_list_fuzzer]=300000
  [board_run_fuzzer]=100000
  [name_lookup_fuzzer]=100000
)

if [ $# -ne 1 ] || { [ "$1" != --regress ] && ! [[ "$1" =~ ^[0-9]+$ ]]; }; then
  echo "usage: fuzz/run.sh SECONDS | --regress" >&2
  exit 2
fi

jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOLTALLY_FUZZ=ON -DVOLTALLY_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${fuzzers[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ "$1" = --regress ]; then
  for fuzzer in "${fuzzers[@]}"; do
    echo "== $fuzzer: corpus and ${regress_runs[$fuzzer]} new inputs"
    scratch=$(mktemp -d)
    log="build-fuzz/$fuzzer.regress.log"
    # New inputs go to the scratch folder, never into the committed corpus.
    if (cd build-fuzz && "./fuzz/$fuzzer" -seed=1 -runs="${regress_runs[$fuzzer]}" \
      "$scratch" "../fuzz/corpus/$fuzzer") >"$log" 2>&1; then
      tail -n 1 "$log"
      rm -rf "$scratch"
    else
      rm -rf "$scratch"
      tail -n 40 "$log" >&2
      echo "$fuzzer found a fault; its input is build-fuzz/crash-*, the whole log $log" >&2
      exit 1
    fi
  done
  exit 0
fi

seconds=$1
pids=()
for fuzzer in "${fuzzers[@]}"; do
  mkdir -p "build-fuzz/corpus-$fuzzer"
  cp -n "fuzz/corpus/$fuzzer"/* "build-fuzz/corpus-$fuzzer/" 2>/dev/null || true
  (cd build-fuzz && "./fuzz/$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    "corpus-$fuzzer" >"$fuzzer.log" 2>&1) &
  pids+=($!)
done
status=0
for i in "${!fuzzers[@]}"; do
  wait "${pids[$i]}" || status=1
done
for fuzzer in "${fuzzers[@]}"; do
  log="build-fuzz/$fuzzer.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if grep -q -e '^==[0-9]*==ERROR' -e 'runtime error' -e 'deadly signal' -e '^SUMMARY' "$log"; then
    verdict="FAULT (see $log)"
  else
    verdict=ok
  fi
  printf '%-24s %10s runs %8s exec/s  %s\n' "$fuzzer" "${runs:-?}" "${execs:-?}" "$verdict"
done
exit $status
