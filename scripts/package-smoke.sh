#!/usr/bin/env bash
# Installs the Debian package built by `make package` and checks the installed
# programs: the command-line tool works from /usr/bin, and the programmer
# starts on a virtual display, finds its help file and refuses a second copy.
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

bash "$(dirname "$0")/../tests/acceptance/acceptance.sh" /usr/bin "$build/artifacts/package-smoke"
echo "installed package passed its smoke check"
