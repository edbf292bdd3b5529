#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as .clang-format says
# and names the files that are not; with --fix it lays them out. Hand-laid
# tables stay between "// clang-format off" and "// clang-format on".
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "check-format: $format is not installed (scripts/setup.sh installs it)"; exit 1; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tools tests bench -name '*.cpp' -o -name '*.h')
if [[ ${1:-} == --fix ]]; then
    "$format" -i "${files[@]}"
    exit 0
fi
# One run over every file; clang-format names each line it would change.
report=$("$format" --dry-run "${files[@]}" 2>&1 || true)
unformatted=$(grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: (warning|error)' <<<"$report" | cut -d: -f1 | sort -u || true)
if [[ -n $unformatted ]]; then
    sed 's/^/not formatted: /' <<<"$unformatted"
    echo "Run: scripts/check-format.sh --fix"
    exit 1
fi
