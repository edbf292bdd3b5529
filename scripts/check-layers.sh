#!/usr/bin/env bash
# Checks that every #include between folders of src/ and tools/ points down the
# layers (or stays in its own layer). Prints each include that points up and
# fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Folder -> layer, lowest first. Keep in step with docs/architecture.md.
declare -A layer=(
    [image]=0
    [settings]=1
    [transfer]=1
    [app]=3
    [editors]=4
    [files]=4
    [help]=4
    [diag]=4
)
top=9   # the tools and the program's entry point sit on top

status=0
while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"${hit#*:}")
    [[ -n ${layer[$target]+x} ]] || continue
    case $file in
        src/*/*) from=$(cut -d/ -f2 <<<"$file"); rank=${layer[$from]:-$top} ;;
        *) rank=$top ;;
    esac
    if (( ${layer[$target]} > rank )); then
        echo "up: $file includes $target/ (layer ${layer[$target]} above ${rank})"
        status=1
    fi
done < <(grep -rnE '^#include "[^/"]+/' src tools | cut -d: -f1,3-)
exit $status
