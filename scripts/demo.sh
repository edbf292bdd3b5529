#!/usr/bin/env bash
# Try the programmer without a radio: the simulator plays the radio on a
# pseudo-terminal, and the programmer starts with its port set to it. The demo
# keeps its own settings folder, so the port you chose for a real radio stays,
# and its own runtime folder, so it starts its own programmer even while yours
# runs (a programmer started in the usual way would only bring yours forward).
# Usage: demo.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
bin=$build/bin
demo=$build/demo
mkdir -p "$demo/config/QTX750"
# The programmer refuses a runtime folder others may enter.
mkdir -p "$demo/runtime"
chmod 700 "$demo/runtime"

"$bin/qtx750-radiosim" --echo --save "$demo/radio.QTX" >"$demo/radiosim.out" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$demo/radiosim.out" ] && break; sleep 0.1; done
device=$(head -n 1 "$demo/radiosim.out")
printf '[ComPort]\nPort=%s\n' "$device" >"$demo/config/QTX750/QTX750.conf"

echo "Radio simulator on $device."
echo "Receive, edit, Send: after each Send the radio's image is saved to $demo/radio.QTX"
echo "(see it with: $bin/qtx750-cli show $demo/radio.QTX)"
# Its backups stay in the demo folder too, apart from those of real radios.
XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data QTX750_RUNTIME_DIR=$demo/runtime "$bin/qtx750"
