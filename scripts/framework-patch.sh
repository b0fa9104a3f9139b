#!/usr/bin/env bash
# Work on the framework patch as ordinary source files.
#   scripts/framework-patch.sh checkout DIR   DIR/a: the installed JUCE modules, DIR/b: the same
#                                             with framework/juce-7.0.5.patch applied; edit DIR/b
#   scripts/framework-patch.sh diff DIR       writes the difference of DIR/b from DIR/a back to
#                                             framework/juce-7.0.5.patch
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
patchFile="$root/framework/juce-7.0.5.patch"
modules="/usr/share/juce/modules"
command="${1:-}"
dir="${2:-}"

[ -n "$dir" ] || { echo "usage: $0 checkout|diff DIR" >&2; exit 2; }

case "$command" in
    checkout)
        rm -rf "$dir/a" "$dir/b"
        mkdir -p "$dir"
        cp -r "$modules" "$dir/a"
        cp -r "$modules" "$dir/b"
        patch -d "$dir/b" -p1 --batch --forward --no-backup-if-mismatch -i "$patchFile" > /dev/null
        echo "Edit $dir/b, then run: $0 diff $dir"
        ;;
    diff)
        # JUCE's sources have CRLF line endings; the patch keeps them byte for byte.
        (cd "$dir" && diff -ruN a b || true) | grep -v '^diff -ruN ' \
            | sed -E 's#^(---|\+\+\+) ([ab]/[^\t]*)\t.*#\1 \2#' > "$patchFile"
        echo "Wrote $patchFile ($(grep -c '^+++ ' "$patchFile") files)"
        ;;
    *)
        echo "usage: $0 checkout|diff DIR" >&2
        exit 2
        ;;
esac
