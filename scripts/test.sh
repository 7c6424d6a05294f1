#!/usr/bin/env bash
# Builds voltally and runs every test: once as it ships, once more with
# AddressSanitizer and UndefinedBehaviorSanitizer, the end-to-end boards
# under valgrind memcheck, and the Windows build under Wine. Installs what
# the tests need that a fresh machine may lack (GoogleTest, tmux for the
# real-terminal test, valgrind for the memory check, the mingw-w64 cross
# compiler, Wine, GoogleTest's sources and groff for the Windows build).
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
[ -e /usr/include/gtest/gtest.h ] || [ -e /usr/local/include/gtest/gtest.h ] ||
  missing+=(libgtest-dev)
command -v tmux >/dev/null 2>&1 || missing+=(tmux)
command -v valgrind >/dev/null 2>&1 || missing+=(valgrind)
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null 2>&1 || missing+=(wine wine64)
[ -e /usr/src/googletest/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v groff >/dev/null 2>&1 || missing+=(groff-base)
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}") \
      >/dev/null || echo "could not install ${missing[*]}: the tests that need it will be skipped"
  else
    echo "not installed: ${missing[*]}: the tests that need it will be skipped"
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)

# 1. The plain build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
if [ ! -x build/voltally_test ]; then
  echo "the tests were not built: GoogleTest (libgtest-dev) is missing"
  exit 1
fi
ctest --test-dir build --output-on-failure -j"$jobs"

# 2. The same suite, sanitized. The end-to-end tests then run the sanitized
# binary too. Every report goes to a log file as well as ending its process,
# so a report from a child whose status no test looks at still fails here.
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS="$sanitizers -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers"
cmake --build build-asan -j"$jobs"
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
chmod 1777 "$reports"  # some runs are made as an unprivileged user
ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:log_path=$reports/asan" \
  UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
if [ -n "$(ls -A "$reports")" ]; then
  cat "$reports"/*
  echo "the sanitizers reported the faults above"
  exit 1
fi

# 3. Every end-to-end board once under memcheck: no error, no leak, and the
# expected report all the same.
if command -v valgrind >/dev/null 2>&1; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  binary="$PWD/build/voltally"
  checked=0
  for board in tests/boards/*/; do
    name=$(basename "$board")
    cp -r "$board" "$scratch/$name"
    rm -f "$scratch/$name/expected-report"
    # A session of its own: no controlling terminal, so the display of
    # whoever runs this is not cleared.
    if ! (cd "$scratch/$name" && setsid -w valgrind -q --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect "$binary" \
      </dev/null >"$scratch/$name.report" 2>"$scratch/$name.memcheck"); then
      cat "$scratch/$name.memcheck"
      echo "memcheck: board $name failed"
      exit 1
    fi
    cmp -s "$scratch/$name.report" "${board}expected-report" ||
      { echo "memcheck: board $name gave another report"; exit 1; }
    checked=$((checked + 1))
  done
  echo "memcheck: $checked boards, no error and no leak"
else
  echo "valgrind is not installed: the memory check of the boards is skipped"
fi

# 4. The fuzz harnesses over their committed corpora and a fixed set of new
# inputs: a sanitizer build of its own in build-fuzz/.
if command -v clang++ >/dev/null 2>&1; then
  bash fuzz/run.sh --regress
else
  echo "clang++ is not installed: the fuzz regression step is skipped"
fi

# 5. The Windows build, cross-compiled and run under Wine: its unit tests,
# every board, the display and the zip (build-windows/).
bash scripts/test_windows.sh
