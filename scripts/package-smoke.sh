#!/usr/bin/env bash
# Installs the Debian package built by `make package` and checks the installed
# programs: the command-line tool works from /usr/bin, the data file type and
# the desktop entry are registered, and the programmer starts on a virtual
# display, finds its help file and refuses a second copy.
# Needs root (it installs the package). Usage: package-smoke.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
deb=$(ls -1t "$build"/package/*.deb | head -n 1)
[ "$(id -u)" -eq 0 ] || { echo "run as root: the check installs $deb" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null 2>&1 || apt-get install -y -qq "$deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ "$(readlink -f /usr/bin/qtx750)" = /usr/lib/qtx750/qtx750 ] || { echo "FAIL: /usr/bin/qtx750 does not lead to the program"; exit 1; }
[ -f /usr/lib/qtx750/QTX750.HLP ] || { echo "FAIL: no help file beside the installed program"; exit 1; }
/usr/bin/qtx750-cli new "$work/smoke.QTX"
/usr/bin/qtx750-cli show "$work/smoke.QTX" | grep -q "QTX750" || { echo "FAIL: qtx750-cli show"; exit 1; }
echo "qtx750-cli works from /usr/bin"

# The data file type and the desktop entry that opens it.
desktop=/usr/share/applications/qtx750.desktop
mime=/usr/share/mime/packages/qtx750.xml
[ -f "$mime" ] || { echo "FAIL: $mime is not installed"; exit 1; }
grep -q 'type="application/x-qtx750"' "$mime" || { echo "FAIL: $mime does not define application/x-qtx750"; exit 1; }
grep -qi 'pattern="\*\.qtx"' "$mime" || { echo "FAIL: $mime does not claim *.qtx"; exit 1; }
[ -f "$desktop" ] || { echo "FAIL: $desktop is not installed"; exit 1; }
grep -qx 'Exec=qtx750 %f' "$desktop" || { echo "FAIL: $desktop does not pass the file to the program"; exit 1; }
grep -qx 'MimeType=application/x-qtx750;' "$desktop" || { echo "FAIL: $desktop does not name the data file type"; exit 1; }
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || { echo "FAIL: desktop-file-validate $desktop"; exit 1; }
fi
# Where the MIME database is kept (shared-mime-info), its trigger has compiled the type in.
if command -v update-mime-database >/dev/null 2>&1; then
    grep -q ':application/x-qtx750:\*\.qtx$' /usr/share/mime/globs2 \
        || { echo "FAIL: the MIME database does not know *.qtx"; exit 1; }
fi
if command -v xdg-mime >/dev/null 2>&1; then
    default=$(XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" xdg-mime query default application/x-qtx750)
    [ "$default" = qtx750.desktop ] || { echo "FAIL: xdg-mime opens application/x-qtx750 with '$default'"; exit 1; }
    echo "xdg-mime opens application/x-qtx750 with $default"
else
    echo "xdg-mime is not installed: checked the installed files only"
fi

bash "$(dirname "$0")/../tests/acceptance/acceptance.sh" /usr/bin "$build/artifacts/package-smoke"
echo "installed package passed its smoke check"
