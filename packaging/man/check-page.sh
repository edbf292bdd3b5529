#!/usr/bin/env bash
# Holds a manual page to the program it describes, so a command or an option
# added to the program without its entry in the page fails the tests:
# - the page renders without a warning from man;
# - every option the program's --help lists has an entry (a tagged paragraph)
#   in the page;
# - where --help lists commands ("  PROGRAM COMMAND ..."), each has a
#   subsection of its name under COMMANDS holding the usage line word for word
#   and an entry for each option its own --help lists, and the page has no
#   subsection for a command the program no longer has.
# Usage: check-page.sh PROGRAM PAGE
set -uo pipefail
program=$1
page=$2
name=$(basename "$program")
failures=0
Fail() { echo "FAIL: $page: $*"; failures=$((failures + 1)); }

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || Fail "man --warnings says: $warnings"

# The page as plain text on lines long enough that no paragraph wraps: a
# heading is a line of its own, each tagged paragraph starts a line at the
# body's indent (seven columns).
text=$(groff -man -Tascii -rLL=4000n -P-cbou "$page" 2>/dev/null)

# The tags of the options a --help text lists in its first column
# ("  -o, --output FILE  the data file ..."), the help option aside.
OptionTags() {
    sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/   *.*$//' | grep -v -x -e '-h, --help' -e '--help'
}
# The text of subsection HEADING of the rendered page: its lines, up to the
# next heading.
Section() {
    awk -v want="   $1" '
        /^[^ ]/ || /^   [^ ]/ { inside = ($0 == want); next }
        inside { print }' <<<"$text"
}
HasTag() {  # HasTag TEXT TAG: a paragraph of TEXT is tagged TAG
    awk -v tag="       $2" '
        index($0, tag) == 1 && (length($0) == length(tag) || substr($0, length(tag) + 1, 1) == " ") { found = 1 }
        END { exit !found }' <<<"$1"
}

help=$("$program" --help 2>&1)
usages=$(sed -n "s/^  \($name [a-z].*\)$/\1/p" <<<"$help")

if [ -z "$usages" ]; then
    # A program without commands: its options, by their long names (Qt's
    # parser writes a value as <VALUE>, the page as VALUE).
    while IFS= read -r tag; do
        long=$(grep -o -e '--[a-z][a-z-]*' <<<"$tag" | head -n 1)
        grep -q -E -e "^       (-[a-z], )?$long( |\$)" <<<"$text" || Fail "no entry for $long"
    done < <(OptionTags <<<"$help")
else
    while IFS= read -r tag; do
        HasTag "$text" "$tag" || Fail "no entry for $tag"
    done < <(OptionTags <<<"$help")
    commands=()
    while IFS= read -r usage; do
        words=()
        for word in ${usage#"$name "}; do
            [[ $word =~ ^[a-z][a-z-]*$ ]] || break
            words+=("$word")
        done
        command="${words[*]}"
        commands+=("$command")
        section=$(Section "$command")
        if [ -z "$section" ]; then
            Fail "no subsection for '$name $command'"
            continue
        fi
        grep -q -F -x -e "       $usage" <<<"$section" || Fail "'$command' does not show its usage: $usage"
        # shellcheck disable=SC2086 # the command's words are separate arguments
        while IFS= read -r tag; do
            HasTag "$section" "$tag" || Fail "'$command' has no entry for $tag"
        done < <("$program" $command --help 2>&1 | OptionTags)
    done <<<"$usages"
    # Subsections of COMMANDS the program does not know.
    while IFS= read -r heading; do
        known=no
        for command in "${commands[@]}"; do [ "$heading" = "$command" ] && known=yes; done
        [ $known = yes ] || Fail "a subsection for '$heading', which '$name --help' does not list"
    done < <(awk '/^[^ ]/ { inside = ($0 == "COMMANDS"); next }
                  inside && /^   [^ ]/ { sub(/^   /, ""); print }' <<<"$text")
fi

[ $failures -eq 0 ] || exit 1
echo "$page describes every command and option of $name"
