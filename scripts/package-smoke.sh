#!/usr/bin/env bash
# Checks the Debian package built by `make package` with lintian (no errors),
# installs it and checks the installed programs: the command-line tool works
# from /usr/bin, the manual pages and the package's documents are there, the
# data file type and the desktop entry are registered, and the programmer
# starts on a virtual display, finds its help file and refuses a second copy.
# Needs root (it installs the package) and lintian and desktop-file-validate
# (`scripts/setup.sh package` installs them). Usage: package-smoke.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
deb=$(ls -1t "$build"/package/*.deb | head -n 1)
[ "$(id -u)" -eq 0 ] || { echo "run as root: the check installs $deb" >&2; exit 1; }
for tool in lintian desktop-file-validate; do
    command -v $tool >/dev/null 2>&1 || { echo "FAIL: $tool is not installed: run scripts/setup.sh package" >&2; exit 1; }
done

# lintian's every word is shown; an error (E:) fails the check, and so does
# lintian failing to look at the package at all.
# It reads the package as an unprivileged user where that user can, as lintian
# recommends.
as_user=()
if id nobody >/dev/null 2>&1 && runuser -u nobody -- test -r "$deb" 2>/dev/null; then
    as_user=(runuser -u nobody --)
fi
status=0
lintian_out=$("${as_user[@]}" lintian --display-info --fail-on error "$deb" 2>&1) || status=$?
[ -z "$lintian_out" ] || echo "$lintian_out"
if [ $status -ne 0 ] || grep -q '^E: ' <<<"$lintian_out"; then
    echo "FAIL: lintian finds errors in $deb (status $status)"
    exit 1
fi
echo "lintian finds no errors in $deb"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null 2>&1 || apt-get install -y -qq "$deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ "$(readlink -f /usr/bin/qtx750)" = /usr/lib/qtx750/qtx750 ] || { echo "FAIL: /usr/bin/qtx750 does not lead to the program"; exit 1; }
[ -f /usr/lib/qtx750/QTX750.HLP ] || { echo "FAIL: no help file beside the installed program"; exit 1; }
/usr/bin/qtx750-cli new "$work/smoke.QTX"
/usr/bin/qtx750-cli show "$work/smoke.QTX" | grep -q "QTX750" || { echo "FAIL: qtx750-cli show"; exit 1; }
echo "qtx750-cli works from /usr/bin"

# A page for each program, found by man and rendered without a warning.
for program in qtx750 qtx750-cli qtx750-radiosim; do
    page=/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || { echo "FAIL: $page is not installed"; exit 1; }
    [ "$(man -w "$program")" = "$page" ] || { echo "FAIL: man $program does not find $page"; exit 1; }
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "FAIL: man --warnings -l $page: $warnings"; exit 1; }
done
man qtx750-cli | grep -q 'fleet write' || { echo "FAIL: man qtx750-cli does not describe fleet write"; exit 1; }
doc=/usr/share/doc/qtx750-programmer
for file in copyright changelog.gz README.md.gz; do
    [ -s "$doc/$file" ] || { echo "FAIL: $doc/$file is not installed"; exit 1; }
done
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" \
    || { echo "FAIL: $doc/copyright is not in the machine-readable format"; exit 1; }
echo "the manual pages and $doc are installed"

# The data file type and the desktop entry that opens it.
desktop=/usr/share/applications/qtx750.desktop
mime=/usr/share/mime/packages/qtx750.xml
[ -f "$mime" ] || { echo "FAIL: $mime is not installed"; exit 1; }
grep -q 'type="application/x-qtx750"' "$mime" || { echo "FAIL: $mime does not define application/x-qtx750"; exit 1; }
grep -qi 'pattern="\*\.qtx"' "$mime" || { echo "FAIL: $mime does not claim *.qtx"; exit 1; }
[ -f "$desktop" ] || { echo "FAIL: $desktop is not installed"; exit 1; }
grep -qx 'Exec=qtx750 %f' "$desktop" || { echo "FAIL: $desktop does not pass the file to the program"; exit 1; }
grep -qx 'MimeType=application/x-qtx750;' "$desktop" || { echo "FAIL: $desktop does not name the data file type"; exit 1; }
# Hints and warnings are shown; an error fails (desktop-file-validate's status).
desktop-file-validate "$desktop" || { echo "FAIL: desktop-file-validate $desktop"; exit 1; }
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
