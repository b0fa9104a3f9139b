#!/usr/bin/env python3
"""Velmarin in Ardour 7, as a user meets it: a project with Velmarin as a MIDI track's instrument
holding a chain is saved and closed; it is opened again in a fresh Ardour, a held chord is played
through it, and the project is saved again.

Velmarin is handed its chain the way Ardour hands a plug-in its saved state when a project opens:
the chain's state is written into the project where Ardour keeps Velmarin's state, and Ardour
opens the project, restores Velmarin from it, saves and closes it. For the VST3 examples the state
is the one velmarin-host --save-state writes; the VST 2 examples are named to Velmarin in a chain
document of only their paths, which velmarin-host cannot build (it hosts VST3 plug-ins only), and
the state Velmarin then saves is the one that must last.

The test fails when Ardour cannot load Velmarin, when the reopened chain is silent (or an empty
Velmarin is not), or when the state Ardour keeps in the project is not byte for byte the one
Velmarin was given. It prints what Ardour lists as Velmarin's parameters after the reopen.

Ardour reads a plug-in's parameter list once, so Velmarin gives it automation slots: 512 when the
user never chose (no settings file, as in most cases here), or the number the user's setting names
(written before Ardour runs). Ardour must list the slots and the bypass from creation and after the
reopen. For the VST3 chain each slot must be titled as Velmarin titles it either before or after
binding, and a value Ardour sets on the slot bound to the synth's volume must reach the synth: the
master bus gets quieter and the synth's state, and only it, changes in the project Ardour saves,
and stays so through another reopen.

A project whose synth is a broken file (the first 64 KiB of a Debian VST 2 synth, what an
interrupted copy leaves, under the synth's name) must reopen in Ardour, which survives it.
Velmarin's check keeps the file out of Ardour's process; the project keeps the synth and its state
byte for byte, the chain is silent without the synth, and the MIDI plug-in's slots are where they
were with the synth present.

A project whose synth is one plug-in chosen by name from a file that holds several must reopen,
play and keep the name of the plug-in chosen.

Ardour runs with its settings, caches and home folder inside the work folder, so no user's Ardour
settings are read or touched. A failed run keeps the work folder and names it.
"""

import argparse
import base64
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

SESSION_NAME = "round-trip"
ARDOUR_TIMEOUT_SECONDS = 180
AUDIBLE_DBFS = -60.0
SILENT_DBFS = -120.0
# The user's setting of automation slots, for the cases that have one; the others have no settings
# file and get the automatic number of slots, as Ardour reads a plug-in's parameters once.
SLOT_SETTINGS = {"vst3Slots": 128, "vst3SlotsOff": 0}
AUTOMATIC_SLOT_COUNT = 512
# The synth's parameter set from Ardour's side in the slots case, its new normalised value, and
# the least drop of the master bus's peak that shows the synth got it.
AUTOMATED_PARAMETER = "Volume"
AUTOMATED_VALUE = 0.5
AUDIBLE_DROP_DB = 3.0
# The plug-in chosen by name from a file that holds several (an effect, a synth, an arpeggiator).
CHOSEN_SYNTH = "Collection Synth"

# A real synth of which the broken case keeps only the first 64 KiB, and the cases that are silent.
DEBIAN_SYNTH = "/usr/lib/vst/Nekobi-vst.so"
# An LV2 chain as Debian 12 installs it: x42's chord generator into mda's electric piano.
LV2_MIDI_FILTER = "http://gareus.org/oss/lv2/midifilter#midichord"
LV2_SYNTH = "http://drobilla.net/plugins/mda/EPiano"
SILENT_CASES = ("empty", "truncatedSynth")


class RoundTripFailure(Exception):
    pass


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--case", required=True, choices=["vst3", "vst2", "empty", "vst3Slots", "vst3SlotsOff", "chosenSynth",
                                                               "truncatedSynth", "lv2Chain"],
                        help="the example chain in VST3 form, in VST 2 form, no chain (all three without a "
                             "settings file), or the example chain in VST3 form with 128 automation slots set "
                             "or with slots set off, or the VST3 arpeggiator with a truncated copy of a "
                             "Debian synth, or a chain of two Debian LV2 plug-ins")
    parser.add_argument("--ardour-lua", required=True)
    parser.add_argument("--vst3-scanner", required=True)
    parser.add_argument("--session-script", required=True)
    parser.add_argument("--bundle", required=True, help="the built Velmarin.vst3")
    parser.add_argument("--host-tool", required=True, help="the built velmarin-host")
    parser.add_argument("--plugins-dir", required=True, help="the example plug-ins (vst3/ and vst/)")
    parser.add_argument("--work-dir", required=True)
    return parser.parse_args()


def run(command, log_path, environment, what):
    """Runs a command with its output in log_path; fails naming the log when it does not succeed."""
    try:
        with open(log_path, "wb") as log:
            result = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, env=environment,
                                    timeout=ARDOUR_TIMEOUT_SECONDS, check=False)
    except FileNotFoundError:
        raise RoundTripFailure(f"{what}: {command[0]} is missing (scripts/install-deps.sh installs it)")
    except subprocess.TimeoutExpired:
        raise RoundTripFailure(f"{what}: no end after {ARDOUR_TIMEOUT_SECONDS} s; its output is in {log_path}")

    output = Path(log_path).read_text(errors="replace")
    if result.returncode != 0:
        errors = [line for line in output.splitlines() if line.startswith(("Error", "[ERROR]"))]
        raise RoundTripFailure(f"{what} failed with status {result.returncode}: "
                               f"{errors[-1] if errors else 'see the log'}; its output is in {log_path}")
    return output


def results(output):
    """The RESULT lines of the session script, as (key, fields) pairs."""
    found = []
    for line in output.splitlines():
        if line.startswith("RESULT "):
            key, *fields = line[len("RESULT "):].split("\t")
            found.append((key, fields))
    return found


def single_result(output, key, log_path):
    values = [fields[0] for k, fields in results(output) if k == key]
    if len(values) != 1:
        raise RoundTripFailure(f"the session script reported no {key}; its output is in {log_path}")
    return values[0]


def parameters(output):
    return [fields[1] for key, fields in results(output) if key == "parameter"]


def write_slots_setting(config_home, slot_count):
    """The user's setting of automation slots, as Velmarin's menu stores it."""
    folder = config_home / "Corvanta"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "Velmarin.settings").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
        f'  <VALUE name="automationSlots" val="{slot_count}"/>\n</PROPERTIES>\n')


def listed_titles(output, log_path):
    """The titles velmarin-host --list-parameters prints, in the host's order."""
    titles = []
    for line in output.splitlines():
        fields = line.split("\t")
        if len(fields) == 3 and fields[0].isdigit():
            if int(fields[0]) != len(titles):
                raise RoundTripFailure(f"velmarin-host listed parameter {fields[0]} out of order; see {log_path}")
            titles.append(fields[2])
    return titles


def chain_attributes(component_state, what):
    """The attributes of Velmarin's chain document inside its state, and the bytes after it."""
    if component_state[:4] != b"VC2!":
        raise RoundTripFailure(f"{what} is not a chain document")
    (length,) = struct.unpack_from("<I", component_state, 4)
    document = ElementTree.fromstring(component_state[8:8 + length])
    return document.attrib, component_state[8 + length:]


def scanned_identity(cache_dir, bundle):
    """Velmarin's class ID and name as Ardour's scanner cached them."""
    for cache_file in Path(cache_dir).rglob("*.v3i"):
        root = ElementTree.parse(cache_file).getroot()
        if Path(root.get("bundle", "")).resolve() != Path(bundle).resolve():
            continue
        for info in root.iter("VST3Info"):
            return info.get("uid"), info.get("name")
    raise RoundTripFailure(f"Ardour's VST3 scanner cached nothing for {bundle} in {cache_dir}")


def saved_state_file(class_id, component_state):
    """A VST3 plug-in's state as Ardour keeps it in a project (the layout of a VST3 preset file):
    a header naming the class, the component's state, and the list of chunks with one entry."""
    header_size = 4 + 4 + 32 + 8
    list_offset = header_size + len(component_state)
    header = b"VST3" + struct.pack("<i", 1) + class_id.encode("ascii") + struct.pack("<q", list_offset)
    chunk_list = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", header_size, len(component_state))
    return header + component_state + chunk_list


def state_element(session_file, plugin_name):
    """The XML element in which the session keeps the plug-in's state, base64-encoded."""
    root = ElementTree.parse(session_file).getroot()
    chunks = [processor.find("vst3/chunk") for processor in root.iter("Processor")
              if processor.get("type") == "vst3" and processor.get("name") == plugin_name]
    if len(chunks) != 1 or chunks[0] is None or not (chunks[0].text or "").strip():
        raise RoundTripFailure(f"{session_file} holds no saved state of {plugin_name}")
    return chunks[0].text.strip()


def component_state_in_session(session_file, plugin_name):
    """The component state of the plug-in as the session keeps it: the "Comp" chunk of its
    saved state."""
    data = base64.b64decode(state_element(session_file, plugin_name))
    problem = f"the state of {plugin_name} in {session_file}"
    if len(data) < 48 or data[:4] != b"VST3":
        raise RoundTripFailure(f"{problem} does not start with a VST3 state header")
    (list_offset,) = struct.unpack_from("<q", data, 40)
    if data[list_offset:list_offset + 4] != b"List":
        raise RoundTripFailure(f"{problem} has no chunk list")
    (count,) = struct.unpack_from("<i", data, list_offset + 4)
    for index in range(count):
        entry = list_offset + 8 + index * 20
        offset, size = struct.unpack_from("<qq", data, entry + 4)
        if data[entry:entry + 4] == b"Comp":
            return data[offset:offset + size]
    raise RoundTripFailure(f"{problem} has no component state")


def put_state_into_session(session_file, plugin_name, class_id, component_state):
    """Writes the component state where the session keeps the plug-in's state, leaving the rest
    of the file as Ardour wrote it."""
    old = state_element(session_file, plugin_name)
    text = Path(session_file).read_text()
    if text.count(old) != 1:
        raise RoundTripFailure(f"the state of {plugin_name} in {session_file} is not unique in the file")
    new = base64.b64encode(saved_state_file(class_id, component_state)).decode("ascii")
    Path(session_file).write_text(text.replace(old, new))


def chain_document(midi_plugin, synth_plugin):
    """Velmarin's state for a project that names the two plug-ins and nothing else: "VC2!", the
    document's length (32 bits, little endian), the document and a zero byte."""
    def attribute(text):
        return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
    document = (f'<ChainState ChainViewMode="2" MidiFile="{attribute(midi_plugin)}" '
                f'SynthFile="{attribute(synth_plugin)}"/>').encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(document)) + document + b"\0"


def with_synth_file(component_state, synth_plugin):
    """The same framed chain with another synth file named in it."""
    if component_state[:4] != b"VC2!":
        raise RoundTripFailure("velmarin-host saved a state that is not a framed chain")
    (length,) = struct.unpack_from("<I", component_state, 4)
    document = component_state[8:8 + length].decode("utf-8")
    start = document.index('SynthFile="') + len('SynthFile="')
    document = (document[:start] + synth_plugin + document[document.index('"', start):]).encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(document)) + document + component_state[8 + length:]


def truncated_copy(original, folder):
    """What an interrupted copy leaves of a plug-in: its first 64 KiB, under its own name."""
    folder.mkdir(parents=True, exist_ok=True)
    copy = folder / Path(original).name
    copy.write_bytes(Path(original).read_bytes()[:64 * 1024])
    return copy


def describe_difference(expected, actual):
    if len(expected) != len(actual):
        return f"{len(actual)} bytes instead of {len(expected)}"
    first = next(i for i, (a, b) in enumerate(zip(expected, actual)) if a != b)
    return f"same length ({len(expected)} bytes), first difference at byte {first}"


def round_trip(arguments, work):
    # Ardour finds a plug-in's cache entry by the bundle's path as found in VST3_PATH, so the
    # scanner is given that path too.
    bundle = str(Path(arguments.bundle).resolve())
    home = work / "home"
    environment = dict(os.environ)
    environment.update({
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(work / "config"),
        "XDG_CACHE_HOME": str(work / "cache"),
        "XDG_DATA_HOME": str(work / "data"),
        # The scanner and the headless session look for VST3 plug-ins here and in ~/.vst3.
        "VST3_PATH": str(Path(bundle).parent),
        # The scanner is linked against Ardour's private libraries, next to it.
        "LD_LIBRARY_PATH": os.pathsep.join(filter(None, [str(Path(arguments.vst3_scanner).parent),
                                                         os.environ.get("LD_LIBRARY_PATH")])),
    })
    for folder in ("home", "config", "cache", "data"):
        (work / folder).mkdir(parents=True)
    slot_count = SLOT_SETTINGS.get(arguments.case, AUTOMATIC_SLOT_COUNT)
    if arguments.case in SLOT_SETTINGS:
        write_slots_setting(work / "config", slot_count)

    run([arguments.vst3_scanner, "--force", bundle], work / "scan.log", environment,
        "Ardour's VST3 scanner on Velmarin")
    class_id, plugin_name = scanned_identity(work / "cache", bundle)

    session = work / "session"
    session_file = session / f"{SESSION_NAME}.ardour"
    script = arguments.session_script

    def ardour(mode, *extra, log_name=None):
        log = work / f"{log_name or mode}.log"
        what = {"create": "creating the project", "resave": "reopening and saving the project",
                "play": "reopening the project and playing it",
                "automate": "reopening the project, setting a parameter and playing it"}[mode]
        output = run([arguments.ardour_lua, script, mode, str(session), SESSION_NAME, plugin_name, *extra],
                     log, environment, f"Ardour, {what},")
        return output, log

    created, create_log = ardour("create")

    given = None
    if arguments.case in ("vst3", "vst3Slots", "vst3SlotsOff", "truncatedSynth", "chosenSynth"):
        plugins = Path(arguments.plugins_dir) / "vst3"
        state_file = work / "chain.state"
        synth = (["--synth", str(plugins / "Collection.vst3"), "--synth-name", CHOSEN_SYNTH]
                 if arguments.case == "chosenSynth" else ["--synth", str(plugins / "ExampleSynth.vst3")])
        run([arguments.host_tool, "--plugin", bundle, "--midi", str(plugins / "ExampleArpeggiator.vst3"), *synth,
             "--save-state", str(state_file)],
            work / "save-state.log", environment, "velmarin-host --save-state")
        given = state_file.read_bytes()
        if arguments.case == "truncatedSynth":
            given = with_synth_file(given, str(truncated_copy(DEBIAN_SYNTH, work / "broken")))
        put_state_into_session(session_file, plugin_name, class_id, given)
    elif arguments.case == "lv2Chain":
        state_file = work / "chain.state"
        run([arguments.host_tool, "--plugin", bundle, "--midi", LV2_MIDI_FILTER, "--synth", LV2_SYNTH,
             "--save-state", str(state_file)],
            work / "save-state.log", environment, "velmarin-host --save-state")
        given = state_file.read_bytes()
        put_state_into_session(session_file, plugin_name, class_id, given)
    elif arguments.case == "vst2":
        plugins = Path(arguments.plugins_dir) / "vst"
        for plugin in ("ExampleArpeggiator.so", "ExampleSynth.so"):
            if not (plugins / plugin).is_file():
                raise RoundTripFailure(f"the example plug-in {plugins / plugin} is missing")
        put_state_into_session(session_file, plugin_name, class_id,
                               chain_document(str(plugins / "ExampleArpeggiator.so"),
                                              str(plugins / "ExampleSynth.so")))

    # The project as saved with Velmarin holding the chain.
    ardour("resave")
    saved = component_state_in_session(session_file, plugin_name)
    if given is not None and saved != given:
        raise RoundTripFailure(f"Ardour's save of {session_file} keeps a different state of Velmarin than the one "
                               f"it was given ({work / 'chain.state'}): {describe_difference(given, saved)}")
    if arguments.case == "vst2" and b"ExampleSynth.so" not in saved:
        raise RoundTripFailure(f"Velmarin's saved state in {session_file} does not name the VST 2 synth")
    if arguments.case == "chosenSynth" and f'SynthPlugin="{CHOSEN_SYNTH}"'.encode("utf-8") not in saved:
        raise RoundTripFailure(f"Velmarin's saved state in {session_file} does not name the synth chosen from its file")

    if arguments.case == "lv2Chain" and not all(f'Plugin="{uri}"'.encode("utf-8") in saved
                                                for uri in (LV2_MIDI_FILTER, LV2_SYNTH)):
        raise RoundTripFailure(f"Velmarin's saved state in {session_file} does not name both LV2 plug-ins by their URIs")

    played, play_log = ardour("play")
    peak = float(single_result(played, "master-peak-dbfs", play_log))
    count = int(single_result(played, "parameter-count", play_log))
    names = parameters(played)

    print(f"Ardour 7.3, {describe_case(arguments.case)}:")
    print(f"  loads: yes; Velmarin's state in the project: {len(saved)} bytes")
    print(f"  master peak while a chord is held after the reopen: {peak:.1f} dBFS")
    print(f"  parameters Ardour lists on creation: {int(single_result(created, 'parameter-count', create_log))}, "
          f"after the reopen: {count}")

    if arguments.case in SILENT_CASES and peak > SILENT_DBFS:
        raise RoundTripFailure(f"{describe_case(arguments.case)} is not silent after the reopen: the master bus peaked at "
                               f"{peak:.1f} dBFS; the session is {session_file}, the log {play_log}")
    if arguments.case not in SILENT_CASES and not peak > AUDIBLE_DBFS:
        raise RoundTripFailure(f"the reopened chain is silent: the master bus peaked at {peak:.1f} dBFS "
                               f"(at least {AUDIBLE_DBFS:.0f} expected); the session is {session_file}, "
                               f"the log {play_log}")

    saved_again = component_state_in_session(session_file, plugin_name)
    if saved_again != saved:
        raise RoundTripFailure(f"after the reopen, {session_file} keeps a different state of Velmarin than before: "
                               f"{describe_difference(saved, saved_again)}")
    print(f"  state through save, reopen and save: byte for byte the same")

    # Without slots Velmarin publishes nothing until a project names both plug-ins, and Ardour
    # never reads the list again: it lists nothing, before and after the reopen.
    created_count = int(single_result(created, "parameter-count", create_log))
    expected_count = slot_count + 1 if slot_count else 0
    for when, listed in (("on creation", created_count), ("after the reopen", count)):
        if listed != expected_count:
            raise RoundTripFailure(f"Ardour lists {listed} parameters {when} instead of {expected_count} ("
                                   f"{slot_count} slots and the bypass); the session is {session_file}")

    if arguments.case in ("vst3", "vst3Slots"):
        check_slots(arguments, work, environment, bundle, slot_count, session_file, plugin_name,
                    created_count, names, peak, saved, ardour)
    if arguments.case == "truncatedSynth":
        check_midi_block(arguments, work, environment, bundle, slot_count, session_file, plugin_name)


def check_midi_block(arguments, work, environment, bundle, slot_count, session_file, plugin_name):
    """The MIDI plug-in's slots in the project Ardour saved without the synth are the slots the
    chain had with the synth, as a host that re-reads titles (velmarin-host) lists them."""
    write_slots_setting(work / "tool-config", slot_count)
    tool_environment = dict(environment, XDG_CONFIG_HOME=str(work / "tool-config"))
    saved_file = work / "saved.state"
    saved_file.write_bytes(component_state_in_session(session_file, plugin_name))

    def titles(state_file, log_name):
        log = work / log_name
        return listed_titles(run([arguments.host_tool, "--plugin", bundle, "--load-state", str(state_file),
                                  "--list-parameters"], log, tool_environment, "velmarin-host --list-parameters"),
                             log), log

    with_synth, _ = titles(work / "chain.state", "list-with-synth.log")
    without_synth, log = titles(saved_file, "list-saved.log")
    midi_block = int(chain_attributes(saved_file.read_bytes(), "the saved chain")[0]["midi_plugin_max_params"])
    unbound = [f"Slot {i + 1} (unused)" for i in range(slot_count)] + ["Bypass"]
    bound = [i for i, title in enumerate(without_synth) if title != unbound[i]]

    print(f"  the MIDI plug-in's block: {midi_block} slots; bound without the synth: {len(bound)}, "
          f"all within the block and titled as with the synth")
    if without_synth[:midi_block] != with_synth[:midi_block] or not bound or any(i >= midi_block for i in bound):
        raise RoundTripFailure(f"the MIDI plug-in's slots in the project Ardour saved without the synth are not "
                               f"the ones it had with the synth (the first {midi_block}); see {log}")


def check_slots(arguments, work, environment, bundle, slot_count, session_file, plugin_name,
                created_count, names, peak, saved, ardour):
    """Ardour's view of the slots, and a value set on a bound slot from Ardour's side."""
    # What a host that re-reads titles lists for the same chain with the same number of slots;
    # velmarin-host is such a host, so it is given the number in a settings file of its own.
    listing_log = work / "list-parameters.log"
    write_slots_setting(work / "tool-config", slot_count)
    tool_environment = dict(environment, XDG_CONFIG_HOME=str(work / "tool-config"))
    expected = listed_titles(run([arguments.host_tool, "--plugin", bundle, "--load-state", str(work / "chain.state"),
                                  "--list-parameters"], listing_log, tool_environment, "velmarin-host --list-parameters"),
                             listing_log)
    if len(expected) != slot_count + 1:
        raise RoundTripFailure(f"velmarin-host lists {len(expected)} parameters with {slot_count} slots "
                               f"instead of {slot_count + 1}; see {listing_log}")
    unbound = [f"Slot {i + 1} (unused)" for i in range(slot_count)] + ["Bypass"]
    bound = [i for i, title in enumerate(expected[:-1]) if title != unbound[i]]
    ardour_bound = [names[i] if i < len(names) else "(none)" for i in bound]

    retitled = [i for i, name in enumerate(names) if i < len(unbound) and name != unbound[i]]
    print(f"  automation slots: {slot_count}; parameters Ardour lists on creation: {created_count}, "
          f"after the reopen: {len(names)}")
    print(f"  slots bound after the reopen ({len(bound)}), by index as velmarin-host titles them: "
          + ", ".join(f"{i} {expected[i]}" for i in bound))
    print(f"  the same slots as Ardour titles them: " + ", ".join(f"{i} {n}" for i, n in zip(bound, ardour_bound)))
    print(f"  titles Ardour changed after the reopen: {len(retitled)} of {len(names)}"
          + (" (it keeps the titles it read on creation)" if not retitled else ""))

    misnamed = [f"{i}={name}" for i, name in enumerate(names)
                if name != unbound[i] and name != expected[i]]
    if misnamed:
        raise RoundTripFailure(f"Ardour titles parameters neither as unbound slots nor as velmarin-host does: "
                               + ", ".join(misnamed) + f"; the session is {session_file}")
    if AUTOMATED_PARAMETER not in expected:
        raise RoundTripFailure(f"no slot is bound to the synth's {AUTOMATED_PARAMETER}; see {listing_log}")
    index = expected.index(AUTOMATED_PARAMETER)

    automated, automate_log = ardour("automate", str(index), str(AUTOMATED_VALUE))
    before = float(single_result(automated, "value-before", automate_log))
    after = float(single_result(automated, "value-after", automate_log))
    automated_peak = float(single_result(automated, "master-peak-dbfs", automate_log))
    changed = component_state_in_session(session_file, plugin_name)
    old_attributes, old_tail = chain_attributes(saved, "Velmarin's state before")
    new_attributes, new_tail = chain_attributes(changed, f"Velmarin's state in {session_file}")
    differing = sorted(key for key in old_attributes.keys() | new_attributes.keys()
                       if old_attributes.get(key) != new_attributes.get(key))

    print(f"  Ardour sets its parameter {index} (titled {names[index]}, bound to the synth's {AUTOMATED_PARAMETER})"
          f" from {before:.3f} to {AUTOMATED_VALUE} (reads back {after:.3f}):"
          f" master peak {peak:.1f} -> {automated_peak:.1f} dBFS;"
          f" the saved state differs in {', '.join(differing) or 'nothing'}"
          f" ({len(saved)} -> {len(changed)} bytes)")

    if not automated_peak <= peak - AUDIBLE_DROP_DB:
        raise RoundTripFailure(f"setting slot {index} to {AUTOMATED_VALUE} from Ardour did not lower the master bus by "
                               f"{AUDIBLE_DROP_DB:.0f} dB ({peak:.1f} -> {automated_peak:.1f} dBFS); the session is "
                               f"{session_file}, the log {automate_log}")
    if differing != ["SynthData"] or new_tail != old_tail:
        raise RoundTripFailure(f"after setting slot {index} from Ardour, Velmarin's saved state should differ in the "
                               f"synth's state only, but differs in {', '.join(differing) or 'nothing'}"
                               f"{' and after the document' if new_tail != old_tail else ''}; the session is "
                               f"{session_file}")

    # The value set from Ardour's side lasts: Ardour writes its own copy of every value back when
    # it reopens the project.
    ardour("resave", log_name="resave-automated")
    kept = component_state_in_session(session_file, plugin_name)
    if kept != changed:
        raise RoundTripFailure(f"after a reopen, {session_file} keeps a different state of Velmarin than the one saved "
                               f"after setting slot {index}: {describe_difference(changed, kept)}")
    print(f"  state with the value set, through reopen and save: byte for byte the same")


def describe_case(case):
    return {"vst3": "the example chain in VST3 form, no settings file",
            "vst2": "the example chain in VST 2 form, no settings file",
            "empty": "an empty Velmarin, no settings file",
            "vst3Slots": "the example chain in VST3 form, 128 automation slots set",
            "vst3SlotsOff": "the example chain in VST3 form, automation slots set off",
            "chosenSynth": f"the VST3 arpeggiator with the synth \"{CHOSEN_SYNTH}\" chosen from a file of three plug-ins",
            "lv2Chain": "Debian's LV2 chord generator into Debian's LV2 electric piano, no settings file",
            "truncatedSynth": "the VST3 arpeggiator with a truncated copy of a Debian synth, no settings file"}[case]


def main():
    arguments = parse_arguments()
    work = Path(arguments.work_dir).resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)

    try:
        round_trip(arguments, work)
    except RoundTripFailure as failure:
        print(f"FAILED ({describe_case(arguments.case)}): {failure}", file=sys.stderr)
        print(f"The session, its logs and Ardour's settings are kept in {work}", file=sys.stderr)
        return 1

    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
