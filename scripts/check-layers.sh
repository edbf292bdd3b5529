#!/usr/bin/env bash
# Checks that every #include between the folders of src/ and tools/ points down
# the layers drawn in docs/architecture.md, or stays in its own folder:
#   - a folder may include only folders of a lower layer;
#   - one window folder may include another only where the architecture's
#     table "Windows that use one another" lists the pair;
#   - the image core and the protocol include no Qt header, and the tools,
#     which sit at the Qt link's layer, never a widget.
# Prints each include that breaks a rule and fails when there is one; a folder
# the table below does not rank fails too, so a new folder cannot slip past.
set -euo pipefail
cd "$(dirname "$0")/.."

# Folder -> layer, lowest first.
declare -A layer=(
    [src/image]=0
    [src/transfer]=1
    [src/settings]=2 [src/link]=2 [src/fleet]=2
    [tools/cli]=2 [tools/radiosim]=2
    [src/kit]=3
    [src/editors]=4 [src/files]=4 [src/help]=4 [src/diag]=4 [src/port]=4 [src/bench]=4
    [src/shell]=5
)
windows=4

# "files editors" for each row "| `files` | `editors` | ... |" of the table.
allowed=$(awk '/^## Windows that use one another/ {on = 1; next}
               /^## / {on = 0}
               on && /^\| `[a-z]+` \| `[a-z]+` \|/ {gsub(/[|`]/, " "); print $1, $2}' docs/architecture.md)

status=0
fail() { echo "$1"; status=1; }

for dir in src/* tools/*; do
    [[ -d $dir ]] || continue
    [[ -n ${layer[$dir]+x} ]] || fail "unranked: $dir has no layer in scripts/check-layers.sh"
done

while IFS= read -r hit; do
    file=${hit%%:*}
    line=${hit#*:}
    from=$(dirname "$file")
    [[ -n ${layer[$from]+x} ]] || continue
    if [[ $line =~ ^#include\ \"([a-z_]+)/ ]]; then
        to=src/${BASH_REMATCH[1]}
        [[ $to == "$from" ]] && continue
        [[ -n ${layer[$to]+x} ]] || { fail "unknown: $file includes ${to#src/}/, a folder with no layer"; continue; }
        if (( ${layer[$to]} > ${layer[$from]} )); then
            fail "up: $file includes ${to#src/}/ (layer ${layer[$to]} above ${layer[$from]})"
        elif (( ${layer[$to]} == ${layer[$from]} && ${layer[$from]} == windows )) \
            && ! grep -qx "${from#src/} ${to#src/}" <<<"$allowed"; then
            fail "across: $file includes ${to#src/}/, another window's folder (not in docs/architecture.md)"
        fi
    elif [[ $line =~ ^#include\ \<(Q[A-Za-z]*) ]]; then
        header=${BASH_REMATCH[1]}
        if (( ${layer[$from]} < 2 )); then
            fail "qt: $file includes <$header>: the image core and the protocol are plain C++"
        elif [[ $from == tools/* ]] && [[ $header =~ ^(QtWidgets|QWidget|QApplication|QDialog|QMainWindow|QtGui|QPrint) ]]; then
            fail "widget: $file includes <$header>: the tools never use a window"
        fi
    fi
done < <(grep -rnE '^#include ["<]' src tools | cut -d: -f1,3-)
exit $status
