#!/usr/bin/env bash
# Builds voltally and runs every test. Installs what the tests need that a
# fresh machine may lack (tmux, for the real-terminal test).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v tmux >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux) >/dev/null ||
      echo "tmux could not be installed: the real-terminal test will be skipped"
  else
    echo "tmux is not installed: the real-terminal test will be skipped"
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The fuzz harnesses over their committed corpora and a fixed set of new
# inputs: a sanitizer build of its own in build-fuzz/.
if command -v clang++ >/dev/null 2>&1; then
  bash fuzz/run.sh --regress
else
  echo "clang++ is not installed: the fuzz regression step is skipped"
fi
