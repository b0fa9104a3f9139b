#!/usr/bin/env bash
# Works on the framework patch series (framework/patches, applied in the order of its series file)
# as ordinary source files.
#   scripts/framework-patch.sh apply DIR             DIR: the installed JUCE modules with the whole
#                                                    series applied, as the build patches its copy
#   scripts/framework-patch.sh checkout DIR PATCH    DIR/a: the installed modules with the patches
#                                                    before PATCH applied, DIR/b: with PATCH too;
#                                                    edit DIR/b
#   scripts/framework-patch.sh diff DIR PATCH        writes the difference of DIR/b from DIR/a back
#                                                    into PATCH, keeping its header, then checks that
#                                                    the whole series still applies
#   scripts/framework-patch.sh new DIR NAME          appends NAME to the series with an empty header
#                                                    to fill in; then checkout and diff it as above
# PATCH is a file name listed in framework/patches/series, or its number (0004).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
patches="$root/framework/patches"
series="$patches/series"
modules="${VELMARIN_JUCE_SOURCE_DIR:-/usr/share/juce/modules}"
command="${1:-}"
dir="${2:-}"
name="${3:-}"

usage()
{
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

[ -n "$dir" ] || usage

seriesNames() { grep -v '^[[:space:]]*\(#\|$\)' "$series"; }

resolve()
{
    local wanted="$1" found
    found="$(seriesNames | grep -x -- "$wanted" || seriesNames | grep -- "^$wanted-" || true)"
    [ "$(printf '%s\n' "$found" | grep -c .)" -eq 1 ] \
        || { echo "'$wanted' names no single patch of $series" >&2; exit 2; }
    printf '%s\n' "$found"
}

applyOne()
{
    # A patch just added to the series has a header and nothing to apply yet.
    grep -q '^+++ ' "$patches/$2" || return 0
    patch -d "$1" -p1 --batch --forward --no-backup-if-mismatch --silent -i "$patches/$2" \
        || { echo "$2 does not apply" >&2; exit 1; }
}

# Applies the series to a fresh copy of the modules, up to and excluding $2 (or all of it).
copyWithSeries()
{
    local target="$1" stopAt="${2:-}" p
    rm -rf "$target"
    mkdir -p "$(dirname "$target")"
    cp -r "$modules" "$target"

    for p in $(seriesNames); do
        [ "$p" = "$stopAt" ] && return 0
        applyOne "$target" "$p"
    done
}

# A patch's header is everything before its first file.
header() { sed -n '/^--- /q;p' "$1"; }

case "$command" in
    apply)
        copyWithSeries "$dir"
        echo "Applied $(seriesNames | wc -l) patches to $dir"
        ;;
    checkout)
        [ -n "$name" ] || usage
        name="$(resolve "$name")"
        copyWithSeries "$dir/a" "$name"
        rm -rf "$dir/b"
        cp -r "$dir/a" "$dir/b"
        applyOne "$dir/b" "$name"
        echo "Edit $dir/b, then run: $0 diff $dir $name"
        ;;
    diff)
        [ -n "$name" ] || usage
        name="$(resolve "$name")"
        target="$patches/$name"
        body="$(mktemp)"
        trap 'rm -f "$body"' EXIT
        # JUCE's sources have CRLF line endings; the patch keeps them byte for byte.
        (cd "$dir" && diff -ruN a b || true) | grep -v '^diff -ruN ' \
            | sed -E 's#^(---|\+\+\+) ([ab]/[^\t]*)\t.*#\1 \2#' > "$body"
        { header "$target"; cat "$body"; } > "$target.new"
        mv "$target.new" "$target"
        echo "Wrote $target ($(grep -c '^+++ ' "$target") files)"
        copyWithSeries "$dir/check"
        rm -rf "$dir/check"
        echo "The whole series still applies."
        ;;
    new)
        [ -n "$name" ] || usage
        [ -e "$patches/$name" ] && { echo "$patches/$name exists" >&2; exit 2; }
        printf 'Description: \n What it changes and why.\nShown-By: \nForwarded: no\n\n' > "$patches/$name"
        echo "$name" >> "$series"
        echo "Added $name to the series; now: $0 checkout $dir $name"
        ;;
    *)
        usage
        ;;
esac
