#!/usr/bin/env bash
# Takes the README's screenshots of the real program on a virtual display: the
# main window, the system data editor and the channel data editor, opened with
# their Ctrl shortcuts as a user would. Usage: screenshots.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=${1:-build}
out=${2:-docs}
bin=$build/bin
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

display=
for n in $(seq 150 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME/QTX750" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
"$bin/qtx750-radiosim" >"$work/sim.out" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
printf '[ComPort]\nPort=%s\n' "$(head -n 1 "$work/sim.out")" >"$XDG_CONFIG_HOME/QTX750/QTX750.conf"

"$bin/qtx750" &
pids+=($!)
main=
for _ in $(seq 100); do
    main=$(xdotool search --name '^QTX750  Programmer$' 2>/dev/null | head -n 1) && [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || { echo "the main window did not appear" >&2; exit 1; }
sleep 1
# No window manager here: the keyboard follows the pointer.
xdotool mousemove --window "$main" 400 300
xdotool windowfocus --sync "$main" || true
# Tall enough for the channel editor's sixteen rows.
xdotool windowsize --sync "$main" 760 700 || true
sleep 0.5
import -window "$main" "$out/main-window.png"
xdotool key --clearmodifiers ctrl+y
sleep 1
import -window "$main" "$out/system-data.png"
xdotool key --clearmodifiers ctrl+c
sleep 1
import -window "$main" "$out/channel-data.png"
echo "screenshots in $out"
