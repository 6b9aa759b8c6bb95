#!/usr/bin/env bash
# Builds the optimised benchmarks and runs each, printing its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTV_SANITIZE=OFF -DTV_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target bench
for b in build-release/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
