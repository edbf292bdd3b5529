#!/usr/bin/env bash
# Starts the real programmer on a virtual display, as a technician would:
# the splash hands over to the main window, a second start ends at once, and
# screenshots of what appeared are kept as test artefacts.
# Usage: acceptance.sh BIN_DIR ARTIFACT_DIR
set -u
bin=$1
out=$2
mkdir -p "$out"

for tool in Xvfb xwininfo import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed; the acceptance run needs a virtual display"
        exit 77
    fi
done

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# A display number nobody uses.
display=
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free display number"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not start"

# A user of our own: settings, lock and data stay inside the temporary folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# The radio simulator stands in for the cable, so start-up opens its port quietly.
"$bin/qtx750-radiosim" --echo >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
device=$(head -n 1 "$work/sim.out")
[ -n "$device" ] || fail "the radio simulator printed no device"
mkdir -p "$XDG_CONFIG_HOME/QTX750"
printf '[ComPort]\nPort=%s\n' "$device" >"$XDG_CONFIG_HOME/QTX750/QTX750.conf"

# Windows of the program with this title (Qt's own 1x1 leader window has no class).
windows_named() { xwininfo -root -tree 2>/dev/null | grep -c "\"$1\": (\"" ; }

"$bin/qtx750" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

# The splash comes first: no main window yet.
sleep 0.7
import -window root "$out/splash.png" 2>/dev/null
[ "$(windows_named 'QTX750  Programmer')" -eq 0 ] || fail "the main window appeared before the splash ended"

found=0
for _ in $(seq 100); do
    if [ "$(windows_named 'QTX750  Programmer')" -ge 1 ]; then found=1; break; fi
    kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$work/app.log")"
    sleep 0.1
done
[ $found -eq 1 ] || fail "no window captioned 'QTX750  Programmer' within 10 s"
sleep 1
import -window root "$out/main-window.png" 2>/dev/null
# The help file was found beside the program and the port opened: start-up
# showed no message box (they carry the title "QTX750").
[ "$(windows_named 'QTX750')" -eq 0 ] || fail "start-up showed a message: $(xwininfo -root -tree | grep '"QTX750"')"

# A second copy ends at once, without a window of its own.
start=$(date +%s%N)
timeout 10 "$bin/qtx750" >"$work/second.log" 2>&1
rc=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ $rc -ne 124 ] || fail "the second copy did not end"
[ "$(windows_named 'QTX750  Programmer')" -eq 1 ] || fail "the second copy showed a main window"
kill -0 "$app" 2>/dev/null || fail "the first copy ended when the second started"
echo "second copy ended with status $rc after $elapsed_ms ms"

echo "screenshots in $out"
echo "acceptance run passed"
exit 0
