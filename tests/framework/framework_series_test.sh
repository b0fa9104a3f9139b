#!/usr/bin/env bash
# The framework series as a maintainer works on it:
#   - the whole series applied by scripts/framework-patch.sh is the tree the build compiles;
#   - every patch opens with what, why and what shows it, and the core audio module stays untouched;
#   - checkout and diff of any one patch, with nothing edited, write it back byte for byte;
#   - an edit made in one patch's tree lands in that patch and the series still applies.
# Usage: framework_series_test.sh SOURCE_DIR BUILD_JUCE_MODULES_DIR
set -euo pipefail

source="$1"
built="$2"
script="$source/scripts/framework-patch.sh"
patches="$source/framework/patches"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

treeSum() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum); }

"$script" apply "$work/applied" > /dev/null
[ "$(treeSum "$work/applied")" = "$(treeSum "$built")" ] \
    || fail "the series applied by the script differs from the build's patched copy"

for p in $(grep -v '^[[:space:]]*\(#\|$\)' "$patches/series"); do
    head -1 "$patches/$p" | grep -q '^Description: .' || fail "$p has no Description line first"
    sed -n '/^--- /q;p' "$patches/$p" | grep -q '^Shown-By: .' || fail "$p names no test or benchmark (Shown-By)"
    ! grep -q '^+++ b/juce_audio_basics/' "$patches/$p" || fail "$p changes juce_audio_basics"

    cp "$patches/$p" "$work/before"
    "$script" checkout "$work/rt" "$p" > /dev/null
    "$script" diff "$work/rt" "$p" > /dev/null
    cmp -s "$work/before" "$patches/$p" || { cp "$work/before" "$patches/$p"; fail "$p does not round-trip"; }
done

# An edit to one patch's tree (a comment added to a file the patch changes) lands in that patch.
last="$(grep -v '^[[:space:]]*\(#\|$\)' "$patches/series" | tail -1)"
file="$(grep -m1 '^+++ b/' "$patches/$last" | sed 's#^+++ b/##')"
cp "$patches/$last" "$work/before"
"$script" checkout "$work/edit" "$last" > /dev/null
printf '// an edit\r\n' >> "$work/edit/b/$file"
"$script" diff "$work/edit" "$last" > /dev/null
edited="$(grep -c '^+// an edit' "$patches/$last" || true)"
cp "$work/before" "$patches/$last"
[ "$edited" = 1 ] || fail "an edit in $last's tree did not land in $last"

echo "The series applies as built, every patch round-trips and an edit lands in its patch."
