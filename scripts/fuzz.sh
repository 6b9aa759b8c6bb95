#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs one of them
# for SECONDS seconds on its seed corpus and dictionary:
#   scripts/fuzz.sh script|pcboard_files|line|dbase SECONDS [libFuzzer options]
# Inputs it finds go to build-fuzz/corpus/TARGET (seeded from fuzz/corpus/),
# crashes and hangs to build-fuzz/findings/TARGET/. Copy a finding into
# fuzz/crashes/TARGET/ once it is mended: the unit tests replay that folder.
# Leak checks are off: a run that ends the door (pc::Exit) leaves what the
# program would free by exiting.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
target="${1:?usage: scripts/fuzz.sh TARGET SECONDS [options]}"
seconds="${2:?usage: scripts/fuzz.sh TARGET SECONDS [options]}"
shift 2
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTV_FUZZ=ON \
  -DTV_TESTS=OFF -DTV_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"${TV_FUZZ_JOBS:-4}" --target "fuzz_$target" >/dev/null
corpus="$root/build-fuzz/corpus/$target"
findings="$root/build-fuzz/findings/$target"
mkdir -p "$corpus" "$findings"
dict=()
[ -f "fuzz/dict/$target.dict" ] && dict=(-dict="$root/fuzz/dict/$target.dict")
seeds=()
[ -d "fuzz/corpus/$target" ] && seeds=("$root/fuzz/corpus/$target")
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
exec "build-fuzz/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=20 \
  -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$corpus" "${seeds[@]}"
