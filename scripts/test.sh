#!/usr/bin/env bash
# The whole test suite on a fresh machine: packages, a sanitizer build, every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
# As root (CI): the Debian package installed and removed again.
cd ..
if [ "$(id -u)" = 0 ]; then bash scripts/package-test.sh; fi
