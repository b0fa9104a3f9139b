#!/usr/bin/env python3
"""Turns the raw results of scripts/bench.sh into docs/benchmarks.md.

Every figure is a ratio against a baseline measured in the same run: repetitions of the two
benchmarks are paired by index (the run interleaves them at random), and the table gives the
median of the paired ratios with their spread (lowest to highest).
"""
import json
import os
import re
import statistics
import subprocess
import sys
from collections import defaultdict

NOTES_MARK = "<!-- Everything below this line is kept when scripts/bench.sh rewrites the file. -->"


def load_runs(path):
    """name -> {repetition index: entry} for every repetition that ran."""
    with open(path) as f:
        data = json.load(f)
    runs = defaultdict(dict)
    for entry in data["benchmarks"]:
        if entry.get("run_type") != "iteration" or entry.get("error_occurred"):
            continue
        runs[entry["run_name"]][entry.get("repetition_index", 0)] = entry
    return data.get("context", {}), runs


def to_ns(entry, key):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]
    return entry[key] * scale


def ratio(runs, name, baseline, key="cpu_time"):
    """(median, lowest, highest) of name / baseline over paired repetitions, or None."""
    a, b = runs.get(name), runs.get(baseline)
    if not a or not b:
        return None
    values = [to_ns(a[i], key) / to_ns(b[i], key) for i in sorted(a) if i in b and to_ns(b[i], key) > 0]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def median_ns(runs, name, key="cpu_time"):
    entries = runs.get(name)
    if not entries:
        return None
    return statistics.median(to_ns(e, key) for e in entries.values())


def fmt_ratio(r):
    if r is None:
        return "n/a"
    return f"{r[0]:.3f} ({r[1]:.3f}–{r[2]:.3f})"


def fmt_time(ns):
    if ns is None:
        return "n/a"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def fmt_counter_ms(runs, name, counter):
    """The median of a per-iteration time in milliseconds that a benchmark reports as a counter."""
    values = [e[counter] for e in runs.get(name, {}).values() if counter in e]
    return fmt_time(statistics.median(values) * 1e6) if values else "n/a"


def fmt_bytes(n):
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= scale:
            return f"{n / scale:.3g} {unit}"
    return f"{n:.0f} B"


def linear_fit(xs, ys):
    mx, my = statistics.mean(xs), statistics.mean(ys)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    return slope, my - slope * mx


# --------------------------------------------------------------------------------------------
def callgrind_total(path):
    """Instructions collected in a callgrind output file."""
    with open(path) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    return None


def strace_calls(path, tid):
    """System calls the thread made between its two getppid() marks."""
    inside, count = False, 0
    with open(path) as f:
        for line in f:
            fields = line.split(None, 1)
            if len(fields) < 2 or fields[0] != str(tid):
                continue
            call = fields[1]
            if call.startswith("getppid("):
                if inside:
                    return count
                inside = True
                continue
            if inside and not call.startswith("<...") and not call.startswith("---") and not call.startswith("+++"):
                count += 1
    return None


def runner_output(path):
    values = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.strip().partition(" ")
            values[key] = value
    return values


# --------------------------------------------------------------------------------------------
def machine_description(context, results):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    kernel = os.uname().release
    commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout.strip()
    return (f"{context.get('num_cpus', os.cpu_count())} × {cpu}, Linux {kernel}, "
            f"load average at the start {', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}; "
            f"commit {commit or 'unknown'}, run on {context.get('date', 'unknown date')}")


def audio_section(runs, results):
    out = ["## 1. Audio path", "",
           "One block through the example arpeggiator and synth (VST3, hosted by JUCE), through a "
           "near-zero-cost pair (in-process plug-ins that pass MIDI on and write silence) and through "
           "Debian's LV2 chord generator (x42 MIDI Chord) and electric piano (mda ePiano), run three ways "
           "in one process: the two called one after the other (the floor), through "
           "`VelmarinAudioProcessor::processBlock`, and as two nodes of `juce::AudioProcessorGraph` "
           "connected the same way (MIDI in → MIDI plug-in → synth, the MIDI plug-in's MIDI to MIDI out, "
           "audio through both where they have channels, synth → out; built synchronously and prepared "
           "with the same rate and block size). With MIDI traffic a chord is held, so the arpeggiator "
           "plays sixteenths into the synth, and every block carries one controller change. CPU time per "
           "block; ratios are to the floor.", "",
           "| pair | MIDI | block | floor per block | Velmarin / floor | graph / floor | Velmarin / graph |",
           "|---|---|---:|---:|---:|---:|---:|"]
    for pair, pair_name in ((0, "examples"), (1, "near-zero"), (2, "lv2")):
        for midi in (1, 0):
            for block in (16, 64, 256, 1024):
                name = lambda way: f"audioPath/way:{way}/pair:{pair}/block:{block}/midi:{midi}"
                out.append(f"| {pair_name} | {'yes' if midi else 'no'} | {block} | {fmt_time(median_ns(runs, name(0)))} | "
                           f"{fmt_ratio(ratio(runs, name(1), name(0)))} | {fmt_ratio(ratio(runs, name(2), name(0)))} | "
                           f"{fmt_ratio(ratio(runs, name(1), name(2)))} |")
    out += ["", "### Instructions per block (callgrind)", "",
            "The same chains under `valgrind --tool=callgrind`, counting only the measured blocks on the "
            "audio thread (200 blocks after 64 to warm up, MIDI traffic on). Instruction counts repeat "
            "exactly from run to run, unlike times on a shared machine.", "",
            "| pair | block | floor | Velmarin | graph | Velmarin / floor | graph / floor | Velmarin − floor |",
            "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for pair in ("examples", "near-zero"):
        for block in (16, 64, 256, 1024):
            counts = {}
            for way in ("floor", "velmarin", "graph"):
                path = os.path.join(results, f"callgrind.{way}.{pair}.{block}")
                if os.path.exists(path):
                    total = callgrind_total(path)
                    counts[way] = total / 200.0 if total is not None else None
            if len(counts) < 3 or None in counts.values():
                continue
            f, v, g = counts["floor"], counts["velmarin"], counts["graph"]
            out.append(f"| {pair} | {block} | {f:,.0f} | {v:,.0f} | {g:,.0f} | {v / f:.4f} | {g / f:.4f} | {v - f:+,.0f} |")
    return out


def vst3_section(runs, results):
    out = ["## 2. Through the VST3 interface", "",
           "The built `Velmarin.vst3` holding the two example plug-ins, reopened from a saved project the "
           "way a DAW opens it, driven by our own VST3 host's `process()`; against the same host loading "
           "the two examples directly and passing the arpeggiator's output events to the synth itself. "
           "A chord is held from the first block. CPU time per block (everything runs on the calling "
           "thread); the ratio is Velmarin's whole cost to a DAW.", "",
           "| block | direct per block | Velmarin / direct | Velmarin with 2048 automation slots / direct |",
           "|---:|---:|---:|---:|"]
    for block in (16, 64, 256, 1024):
        direct = f"processThroughVst3<DirectChain>/{block}"
        out.append(f"| {block} | {fmt_time(median_ns(runs, direct))} | "
                   f"{fmt_ratio(ratio(runs, f'processThroughVst3<VelmarinWay>/{block}', direct))} | "
                   f"{fmt_ratio(ratio(runs, f'processThroughVst3<VelmarinWithSlots>/{block}', direct))} |")
    counts = {}
    for way in ("direct", "velmarin", "velmarin-slots", "direct-automated", "velmarin-automated"):
        path = os.path.join(results, f"callgrind.vst3-{way}.64")
        if os.path.exists(path) and callgrind_total(path) is not None:
            counts[way] = callgrind_total(path) / 200.0
    if "direct" in counts and "velmarin" in counts:
        out += ["", f"Under callgrind, 64-sample blocks: {counts['direct']:,.0f} instructions per block directly, "
                    f"{counts['velmarin']:,.0f} through Velmarin ({counts['velmarin'] / counts['direct']:.4f} ×, "
                    f"{counts['velmarin'] - counts['direct']:+,.0f})."]
    if "velmarin" in counts and "velmarin-slots" in counts:
        out += [f"With 2048 automation slots: {counts['velmarin-slots']:,.0f} instructions per block "
                f"({counts['velmarin-slots'] / counts['velmarin']:.4f} × Velmarin without slots)."]
    if "direct-automated" in counts and "velmarin-automated" in counts:
        d, v = counts["direct-automated"], counts["velmarin-automated"]
        out += [f"With six parameters automated (three of each plug-in, a new value every block): {d:,.0f} "
                f"instructions per block directly, {v:,.0f} through Velmarin ({v / d:.4f} ×, {v - d:+,.0f})."]
    return out


def realtime_section(results):
    out = ["## 3. Real-time safety as numbers", "",
           "Per block on the audio thread, with both slots ready and MIDI flowing (64-sample blocks, 1000 "
           "measured blocks after 64 to warm up). Allocations and mutex locks are counted by the benchmark's "
           "own `malloc` family and `pthread_mutex_lock`/`trylock`, which every library and plug-in in the "
           "process calls; system calls come from `strace -f`, cut to the audio thread between two marks. "
           "The near-zero pair does none of these itself, so its Velmarin row is Velmarin's own code; the "
           "floor row of the examples is what the hosted plug-ins (and JUCE's hosting of them) do. The last "
           "two rows are the whole path a DAW calls: our VST3 host's `process()` into the built bundle, "
           "against the same host calling the two examples directly; then the same with six parameters "
           "automated (three of each plug-in, a new value on every block, as a host plays a moving "
           "automation lane).", "",
           "| chain | way | allocations | locks | system calls |", "|---|---|---:|---:|---:|"]
    rows = [(pair, way, f"{way}.{pair}") for pair in ("near-zero", "examples") for way in ("floor", "velmarin", "graph")]
    rows += [("examples through VST3", way, f"vst3-{way}") for way in ("direct", "velmarin", "velmarin-slots")]
    rows += [("examples through VST3, six parameters automated", way, f"vst3-{way}-automated") for way in ("direct", "velmarin")]
    locks = {}
    for pair, way, key in rows:
        path = os.path.join(results, f"counts.{key}")
        if not os.path.exists(path):
            continue
        values = runner_output(path)
        calls = None
        trace = os.path.join(results, f"strace.{key}")
        if os.path.exists(trace) and "audio_thread" in values:
            calls = strace_calls(trace, values["audio_thread"])
        blocks = int(values.get("blocks", "1"))
        calls_text = "n/a" if calls is None else f"{calls / blocks:.3f}"
        locks[key] = float(values['locks_per_block'])
        out.append(f"| {pair} | {way} | {float(values['allocations_per_block']):.3f} | "
                   f"{locks[key]:.3f} | {calls_text} |")
    per_parameter = {way: (locks[f"vst3-{way}-automated"] - locks[f"vst3-{way}"]) / 6.0
                     for way in ("direct", "velmarin") if f"vst3-{way}-automated" in locks and f"vst3-{way}" in locks}
    if len(per_parameter) == 2:
        out += ["", f"Locks per automated parameter and block: {per_parameter['direct']:.3f} directly, "
                    f"{per_parameter['velmarin']:.3f} through Velmarin."]
    return out


def state_section(runs):
    out = ["## 4. State and parameters as the work grows", "",
           "### Save and restore", "",
           "Both slots hold in-process plug-ins whose states are the given size (varied bytes). Save is "
           "`getStateInformation` of the whole chain; restore is `setStateInformation` of the saved chain "
           "into the same slots (the states handed over, the slots prepared again). The baselines are "
           "JUCE's base64 encoding of the two raw states, and decoding them, which the chain's document "
           "cannot do without. Peak memory is the most the heap grew during one call.", "",
           "| state per plug-in | save | save / encode | save peak / encode peak | restore | restore / decode | restore peak / decode peak |",
           "|---:|---:|---:|---:|---:|---:|---:|"]
    for size, label in ((1024, "1 KiB"), (1 << 20, "1 MiB"), (16 << 20, "16 MiB")):
        def peak(name):
            entries = runs.get(name, {})
            values = [e.get("peakBytes") for e in entries.values() if e.get("peakBytes")]
            return statistics.median(values) if values else None
        sp, ep, rp, dp = (peak(f"{n}/{size}") for n in ("saveChain", "encodeStates", "restoreChain", "decodeStates"))
        out.append(f"| {label} | {fmt_time(median_ns(runs, f'saveChain/{size}', 'real_time'))} | "
                   f"{fmt_ratio(ratio(runs, f'saveChain/{size}', f'encodeStates/{size}', 'real_time'))} | "
                   f"{(sp / ep) if sp and ep else float('nan'):.2f} ({fmt_bytes(sp or 0)}) | "
                   f"{fmt_time(median_ns(runs, f'restoreChain/{size}', 'real_time'))} | "
                   f"{fmt_ratio(ratio(runs, f'restoreChain/{size}', f'decodeStates/{size}', 'real_time'))} | "
                   f"{(rp / dp) if rp and dp else float('nan'):.2f} ({fmt_bytes(rp or 0)}) |")
    out += ["", "### Publishing parameters", "",
            "In process: the first `restorePluginChain` of a project whose two slots hold plug-ins with N "
            "parameters each (headers, 2N adopted parameters, 32 spares).", "",
            "| N per plug-in | publish | per published parameter |", "|---:|---:|---:|"]
    xs, ys = [], []
    for n in (10, 1000, 10000):
        t = median_ns(runs, f"publishParameters/{n}", "real_time")
        if t is None:
            continue
        xs.append(2 * n)
        ys.append(t)
        out.append(f"| {n} | {fmt_time(t)} | {t / (2 * n + 38):.1f} ns |")
    if len(xs) >= 2:
        slope, intercept = linear_fit(xs, ys)
        out += ["", f"Least-squares line: {slope:.1f} ns per published parameter plus {fmt_time(max(intercept, 0))}."]
    return out


def vst3_parameters_section(runs):
    out = ["", "Through the VST3 bundle: opening a saved project whose two slots hold a fixture plug-in with N "
           "parameters (Velmarin's restore: loading both, publishing, rebuilding the client's parameter "
           "tables, `restartComponent`; then the host reading every parameter's description, as a DAW does "
           "after the list changes), against the same host opening the two plug-ins directly and reading "
           "their parameters. Wall time; the last two columns split Velmarin's time into its restore (`setState`: "
           "loading both plug-ins, publishing, rebuilding the client's tables, `restartComponent`) and the host "
           "reading the list (`getParameterCount`/`getParameterInfo` for every entry).", "",
           "| N per plug-in | Velmarin | direct | Velmarin / direct | Velmarin − direct | restore | reading the list |",
           "|---:|---:|---:|---:|---:|---:|---:|"]
    xs, ys, extra = [], [], []
    for n in (10, 1000, 10000):
        v = median_ns(runs, f"openProjectInVelmarin/parameters:{n}/slots:0", "real_time")
        d = median_ns(runs, f"openPluginsDirectly/{n}", "real_time")
        difference = fmt_time(v - d) if v is not None and d is not None and v > d else "n/a"
        out.append(f"| {n} | {fmt_time(v)} | {fmt_time(d)} | "
                   f"{fmt_ratio(ratio(runs, f'openProjectInVelmarin/parameters:{n}/slots:0', f'openPluginsDirectly/{n}', 'real_time'))} | {difference} | "
                   f"{fmt_counter_ms(runs, f'openProjectInVelmarin/parameters:{n}/slots:0', 'restoreMs')} | "
                   f"{fmt_counter_ms(runs, f'openProjectInVelmarin/parameters:{n}/slots:0', 'registerMs')} |")
        if v is not None and d is not None:
            xs.append(2 * n)
            ys.append(v)
            extra.append(v - d)
    out += ["", "With the user's setting of 2048 automation slots, the same project (the fixed list of slots "
                "and the bypass is read once; the restore binds the slots instead of publishing), and a new "
                "instance as a host creates it and reads its list:", "",
            "| case | slots off | with slots (2048 unless the row says) | slots / off |", "|---|---:|---:|---:|"]
    for n in (10, 1000):
        off, on = f"openProjectInVelmarin/parameters:{n}/slots:0", f"openProjectInVelmarin/parameters:{n}/slots:2048"
        out.append(f"| opening a project, {n} parameters per plug-in | {fmt_time(median_ns(runs, off, 'real_time'))} | "
                   f"{fmt_time(median_ns(runs, on, 'real_time'))} | {fmt_ratio(ratio(runs, on, off, 'real_time'))} |")
    out.append(f"| creating an instance | {fmt_time(median_ns(runs, 'createVelmarin/slots:0', 'real_time'))} | "
               f"{fmt_time(median_ns(runs, 'createVelmarin/slots:2048', 'real_time'))} | "
               f"{fmt_ratio(ratio(runs, 'createVelmarin/slots:2048', 'createVelmarin/slots:0', 'real_time'))} |")
    out.append(f"| creating an instance, 512 slots (what a host that reads the list once gets without a setting) | "
               f"{fmt_time(median_ns(runs, 'createVelmarin/slots:0', 'real_time'))} | "
               f"{fmt_time(median_ns(runs, 'createVelmarin/slots:512', 'real_time'))} | "
               f"{fmt_ratio(ratio(runs, 'createVelmarin/slots:512', 'createVelmarin/slots:0', 'real_time'))} |")
    if len(xs) >= 2:
        slope, intercept = linear_fit(xs, ys)
        extra_slope, extra_intercept = linear_fit(xs, extra)
        out += ["", f"Least-squares lines, per published parameter: Velmarin {fmt_time(slope)} (plus {fmt_time(max(intercept, 0))}); "
                    f"what Velmarin adds to opening the plug-ins directly {fmt_time(extra_slope)} (plus {fmt_time(max(extra_intercept, 0))})."]
    return out


def loading_section(runs):
    out = ["## 5. Loading", "",
           "From `installPlugin` (the check of the file in a child process, or its cached result, the "
           "refusal checks, creating once and preparing) to a ready slot, against the format's own "
           "`createInstanceFromDescription` of the example synth from a description it already has. "
           "A first load runs the check; a cached load reads its result from the check's cache. Wall time.", "",
           "| format | createInstanceFromDescription | installPlugin, first load | first / create | installPlugin, cached | cached / create |",
           "|---|---:|---:|---:|---:|---:|"]
    for arg, name in ((0, "VST3"), (1, "VST2")):
        create = f'createInstance/vst2:{arg}'
        first = f'installPlugin/vst2:{arg}/cached:0'
        cached = f'installPlugin/vst2:{arg}/cached:1'
        out.append(f"| {name} | {fmt_time(median_ns(runs, create, 'real_time'))} | "
                   f"{fmt_time(median_ns(runs, first, 'real_time'))} | {fmt_ratio(ratio(runs, first, create, 'real_time'))} | "
                   f"{fmt_time(median_ns(runs, cached, 'real_time'))} | {fmt_ratio(ratio(runs, cached, create, 'real_time'))} |")
    return out


def main():
    results, document = sys.argv[1], sys.argv[2]
    context, runs = load_runs(os.path.join(results, "bench.json"))
    _, vst3_runs = load_runs(os.path.join(results, "vst3.json"))
    notes = ""
    if os.path.exists(document):
        with open(document) as f:
            text = f.read()
        if NOTES_MARK in text:
            notes = text.split(NOTES_MARK, 1)[1]

    lines = ["# Benchmarks", "",
             "Reproduce with `scripts/bench.sh` (about 10 minutes after the build; it builds the release configuration, runs "
             "every benchmark with repetitions in random order, the callgrind and strace counts, and rewrites "
             "this file). `scripts/bench.sh --quick` runs each benchmark once, briefly, as CI does.", "",
             f"Machine: {machine_description(context, results)}.", "",
             "Ratios are medians over paired repetitions, with the lowest and highest in brackets; below 1 "
             "means cheaper than the baseline.", ""]
    lines += audio_section(runs, results) + [""]
    lines += vst3_section(vst3_runs, results) + [""]
    lines += realtime_section(results) + [""]
    lines += state_section(runs) + vst3_parameters_section(vst3_runs) + [""]
    lines += loading_section(runs) + [""]
    lines += [NOTES_MARK]
    with open(document, "w") as f:
        f.write("\n".join(lines) + (notes if notes else "\n"))


if __name__ == "__main__":
    main()
