#!/usr/bin/env bash
# The whole test suite on a fresh machine: packages, a sanitizer build with
# g++ and every test, then a plain build with clang (the other compiler's
# warnings are errors too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
CC=gcc CXX=g++ cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600)
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=OFF >/dev/null
cmake --build build-clang -j"$(nproc)"
# As root (CI): the Debian package installed and removed again.
if [ "$(id -u)" = 0 ]; then bash scripts/package-test.sh; fi
