#!/usr/bin/env bash
# Starts the real programmer on a virtual display, as a technician would:
# the splash hands over to the main window, a second start ends at once, a file
# named on the command line or handed over by a later start is opened, and
# screenshots of what appeared are kept as test artefacts.
# Usage: acceptance.sh BIN_DIR ARTIFACT_DIR
set -u
bin=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"

for tool in Xvfb xwininfo import xdotool; do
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

fail() {
    echo "FAIL: $*"
    [ -n "${xvfb:-}" ] && ! kill -0 "$xvfb" 2>/dev/null && echo "(Xvfb is no longer running)"
    [ -s "$work/xvfb.log" ] && { echo "--- Xvfb said:"; cat "$work/xvfb.log"; }
    exit 1
}

# A display of our own. Xvfb's own choice (-displayfd alone) trusts the lock
# files in /tmp, and a machine whose /tmp is shared with other containers can
# have another server take the same number and remove its socket when it
# ends; so take a random high number nobody has claimed, and try another if
# Xvfb refuses it. Without -noreset the server starts over each time its last
# client goes (the killed copy below), and a program connecting in that moment
# finds no display.
start_display() {
    xvfb=
    local n
    for _ in $(seq 20); do
        n=$((200 + RANDOM % 9000))
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        : >"$work/display"
        Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
            3>"$work/display" >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        pids+=($xvfb)
        for _ in $(seq 100); do
            [ -s "$work/display" ] && break
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        [ -s "$work/display" ] && break
        kill "$xvfb" 2>/dev/null
        xvfb=
    done
    [ -n "$xvfb" ] || fail "Xvfb did not start"
    export DISPLAY=:$n
    for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
    xwininfo -root >/dev/null 2>&1 || fail "Xvfb did not start"
}
start_display

# A user of our own: settings, lock and data stay inside the temporary folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# The radio simulator stands in for the cable, so start-up opens its port quietly.
"$bin/qtx750-radiosim" --echo >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
pids+=($sim)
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

# ---- Files from the desktop --------------------------------------------------
# What the running copy holds is seen by saving it through File > Save into a
# file of the test's own and comparing bytes.
files=$work/files
mkdir -p "$files" "$work/saved"
"$bin/qtx750-cli" new "$files/SITE7.QTX" >/dev/null
"$bin/qtx750-cli" set-system "$files/SITE7.QTX" --name SITE7 >/dev/null
"$bin/qtx750-cli" new "$files/OTHER.QTX" >/dev/null
"$bin/qtx750-cli" set-band "$files/OTHER.QTX" 3 >/dev/null
"$bin/qtx750-cli" set-system "$files/OTHER.QTX" --name OTHER >/dev/null
printf 'notes\n' >"$files/notes.txt"
cp -p "$files/SITE7.QTX" "$files/OTHER.QTX" "$work/"

main_window() { xdotool search --name '^QTX750  Programmer$' 2>/dev/null | head -n 1; }

save_as() {
    local target=$1 main dialog=
    main=$(main_window)
    [ -n "$main" ] || fail "no main window to save from"
    # No window manager here: the keyboard follows the pointer and the focus.
    xdotool mousemove --window "$main" 300 200
    xdotool windowfocus --sync "$main" 2>/dev/null
    xdotool key --clearmodifiers ctrl+s
    for _ in $(seq 50); do
        dialog=$(xdotool search --onlyvisible --name '^Save As$' 2>/dev/null | head -n 1)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "File > Save showed no dialog"
    xdotool mousemove --window "$dialog" 20 20
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    sleep 0.3
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 5 "$target"
    xdotool key --clearmodifiers Return
    for _ in $(seq 50); do [ -f "$target" ] && break; sleep 0.1; done
    [ -f "$target" ] || fail "File > Save did not write $target"
}

# A copy that dies leaves its lock and socket behind: they must not stand in
# the way of the next start.
kill -KILL "$app" 2>/dev/null
wait "$app" 2>/dev/null
# The display is the test's, not the program's: should it be gone (a server
# that fell over), say so and carry on with a new one.
if ! xwininfo -root >/dev/null 2>&1; then
    echo "note: the virtual display $DISPLAY went away when the first copy was killed; Xvfb said:"
    cat "$work/xvfb.log"
    kill "$xvfb" 2>/dev/null
    start_display
    echo "note: carrying on on display $DISPLAY"
fi
# The lock and the socket live in the private folder under the home folder,
# never in the system's runtime folder.
[ -S "$HOME/.cache/qtx750-runtime/qtx750.socket" ] || fail "the running copy kept no socket in its private runtime folder"
if [ -e "$XDG_RUNTIME_DIR/qtx750.socket" ]; then fail "the running copy put its socket in XDG_RUNTIME_DIR"; fi

# Named on the command line (relative to the folder it is started in): opened
# once the splash has handed over.
(cd "$files" && exec "$bin/qtx750" SITE7.QTX) >"$work/app-file.log" 2>&1 &
app=$!
pids+=($app)
for _ in $(seq 100); do
    [ -n "$(main_window)" ] && break
    kill -0 "$app" 2>/dev/null || fail "the program started with a file ended: $(cat "$work/app-file.log")"
    sleep 0.1
done
[ -n "$(main_window)" ] || fail "no main window after a start with a file"
sleep 1
[ "$(windows_named 'QTX750')" -eq 0 ] || fail "opening SITE7.QTX at start showed a message"
save_as "$work/saved/first.QTX"
cmp -s "$work/saved/first.QTX" "$files/SITE7.QTX" || fail "the file named at start is not what the program holds"
echo "a file named on the command line is open after the splash"

# A later start with a file: it ends without a window, the running copy opens it.
(cd "$files" && exec timeout 10 "$bin/qtx750" OTHER.QTX) >"$work/later.log" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the later start with a file ended with status $rc: $(cat "$work/later.log")"
[ "$(windows_named 'QTX750  Programmer')" -eq 1 ] || fail "the later start showed a main window of its own"
kill -0 "$app" 2>/dev/null || fail "the running copy ended when a later one started"
sleep 1
save_as "$work/saved/second.QTX"
cmp -s "$work/saved/second.QTX" "$files/OTHER.QTX" || fail "the later start's file is not what the running copy holds"
echo "a later start hands its file to the running copy and ends"

# The same road as File > Open: a file of another type is refused with its message.
timeout 10 "$bin/qtx750" "$files/notes.txt" >"$work/later-txt.log" 2>&1 || fail "the later start with notes.txt failed"
for _ in $(seq 50); do [ "$(windows_named 'QTX750')" -ge 1 ] && break; sleep 0.1; done
[ "$(windows_named 'QTX750')" -ge 1 ] || fail "a later start with notes.txt showed no \"Wrong File Type!\" box"
import -window root "$out/wrong-file-type.png" 2>/dev/null
# Nothing else changed: the data files are as they were.
cmp -s "$files/SITE7.QTX" "$work/SITE7.QTX" && cmp -s "$files/OTHER.QTX" "$work/OTHER.QTX" \
    || fail "a data file changed"
echo "a later start with another type of file gets the running copy's \"Wrong File Type!\""

# The cable is pulled out while the program idles: the radio's end of the line
# goes, the port hangs up. The program closes it and goes back to sleep instead
# of polling a dead port (user + system time from /proc, in clock ticks).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
kill -KILL "$sim"
wait "$sim" 2>/dev/null
sleep 0.5
before=$(cpu_ticks)
sleep 2
used_ms=$(( ($(cpu_ticks) - before) * 1000 / $(getconf CLK_TCK) ))
kill -0 "$app" 2>/dev/null || fail "the program ended when the cable was pulled"
(( used_ms * 100 < 2000 * 5 )) || fail "with the cable pulled the idle program used $used_ms ms of processor time in 2 s"
echo "cable pulled: $used_ms ms of processor time in 2 s idle"

echo "screenshots in $out"
echo "acceptance run passed"
exit 0
