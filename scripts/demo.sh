#!/usr/bin/env bash
# The demo: installs the packages, builds the programs, makes a demo node with
# the PCBoard stand-in and runs the new-user questionnaire as a local call in
# this terminal. Afterwards it shows what the door wrote back for the board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DTV_SANITIZE=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target tolvane boardkit
node=build-demo/node
script=${1:-newuser.scr}
if [ ! -f "$node/PCBOARD.DAT" ]; then
  build-demo/boardkit init "$node"
fi
cp examples/*.scr "$node"/
build-demo/boardkit caller "$node" --user "JOHN DOE" --local
status=0
build-demo/boardkit run "$node" "$script" || status=$?
echo
build-demo/boardkit show "$node"
exit "$status"
