#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as .clang-format says;
# prints the files that are not, and how to fix them. Hand-laid tables are
# kept between "// clang-format off" and "// clang-format on".
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "check-format: $format is not installed (scripts/setup.sh installs it)"; exit 1; }

status=0
while IFS= read -r file; do
    if ! "$format" --dry-run -Werror "$file" >/dev/null 2>&1; then
        echo "not formatted: $file"
        status=1
    fi
done < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tools tests bench -name '*.cpp' -o -name '*.h')
if (( status )); then
    echo "Run: $format -i <file> (or scripts/check-format.sh --fix)"
fi
exit $status
