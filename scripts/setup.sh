#!/usr/bin/env bash
# From a fresh Debian 12 machine to a working Velmarin: installs what the build needs, builds
# the release configuration, installs the plug-in into ~/.vst3 and runs the demo.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
scripts/build.sh release

vst3Dir="$HOME/.vst3"
binDir="$HOME/.local/bin"
mkdir -p "$vst3Dir" "$binDir"

bundle="$root/build/release/processor/Velmarin_artefacts/Release/VST3/Velmarin.vst3"
install_if_changed()
{
    # Copy only when something changed, so that a second run leaves the installed files alone.
    local from="$1" to="$2"
    if ! diff -rq "$from" "$to" > /dev/null 2>&1; then
        rm -rf "$to"
        cp -r "$from" "$to"
        echo "Installed $to"
    fi
}
install_if_changed "$bundle" "$vst3Dir/Velmarin.vst3"
install_if_changed "$root/build/release/tools/velmarin-host/velmarin-host" "$binDir/velmarin-host"

echo
"$binDir/velmarin-host" --info "$vst3Dir/Velmarin.vst3"
echo
echo "Velmarin is installed in $vst3Dir/Velmarin.vst3; the host tool is $binDir/velmarin-host."
