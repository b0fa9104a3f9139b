#!/usr/bin/env bash
# From a fresh Debian 12 machine to a working Velmarin: installs what the build needs, builds
# the release configuration, installs the plug-in, the example plug-ins and the host tool, then
# plays the demo through the chain, saves the chain and plays it again from the saved state.
# A second run rebuilds and copies only what changed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
scripts/build.sh release

build="$root/build/release"
vst3Dir="$HOME/.vst3"
vstDir="$HOME/.vst"
binDir="$HOME/.local/bin"
demoDir="$HOME/Velmarin-demo"
mkdir -p "$vst3Dir" "$vstDir" "$binDir" "$demoDir"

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

install_if_changed "$build/processor/Velmarin_artefacts/Release/VST3/Velmarin.vst3" "$vst3Dir/Velmarin.vst3"
for plugin in ExampleArpeggiator ExampleSynth; do
    install_if_changed "$build/plugins/vst3/$plugin.vst3" "$vst3Dir/$plugin.vst3"
    install_if_changed "$build/plugins/vst/$plugin.so" "$vstDir/$plugin.so"
done
tool="$binDir/velmarin-host"
install_if_changed "$build/tools/velmarin-host/velmarin-host" "$tool"

# The demo runs on the installed files, exactly as a user would type it. It is rendered into a
# scratch folder and copied over only when it differs, since the same chain always gives the
# same samples.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run_tool()
{
    # The tool's own report names the scratch files; only its error is worth showing.
    if ! "$tool" "$@" 2> "$work/tool.log"; then
        cat "$work/tool.log" >&2
        exit 1
    fi
}

echo "Playing the demo: two held chords through the example arpeggiator and synth in Velmarin"
run_tool --out "$work/demo.wav" --save-state "$work/demo.chain"
run_tool --load-state "$work/demo.chain" --out "$work/reopened.wav" --list-parameters > "$work/parameters.txt"

if ! cmp -s "$work/demo.wav" "$work/reopened.wav"; then
    echo "setup: the chain reopened from $demoDir/demo.chain played different samples than before it was saved." >&2
    exit 1
fi

for file in demo.wav demo.chain parameters.txt; do
    install_if_changed "$work/$file" "$demoDir/$file"
done

parameterCount="$(wc -l < "$demoDir/parameters.txt")"

row() { printf '  %-44s %s\n' "$1" "$2"; }
echo
echo "Velmarin is set up:"
row "$vst3Dir/Velmarin.vst3" "the plug-in, for any VST3 host"
row "$vst3Dir/ExampleArpeggiator.vst3" "example MIDI plug-in (VST3)"
row "$vst3Dir/ExampleSynth.vst3" "example synth (VST3)"
row "$vstDir/ExampleArpeggiator.so" "example MIDI plug-in (VST 2)"
row "$vstDir/ExampleSynth.so" "example synth (VST 2)"
row "$tool" "the command-line host (velmarin-host --help)"
row "$demoDir/demo.wav" "the demo as Velmarin plays it"
row "$demoDir/demo.chain" "the demo chain's saved state; reopened, it plays the same samples"
row "$demoDir/parameters.txt" "the $parameterCount parameters the host sees (index, ID, title)"

case ":$PATH:" in
    *":$binDir:"*) ;;
    *) echo "Add $binDir to your PATH to run velmarin-host by name." ;;
esac
