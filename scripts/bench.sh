#!/usr/bin/env bash
# Runs the benchmarks and rewrites docs/benchmarks.md from their results.
#   scripts/bench.sh          the full run (about 10 minutes after the build): timings with repetitions in random
#                             order, callgrind instruction counts, counts per block, strace
#   scripts/bench.sh --quick  every benchmark once and briefly, as CI runs them; checks only that
#                             they run
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

quick=0
[[ "${1:-}" == "--quick" ]] && quick=1

scripts/install-deps.sh
scripts/build.sh release

bench="$root/build/release/bench"
results="$root/build/bench-results"
rm -rf "$results"
mkdir -p "$results"

under_display()
{
    xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
}

if [[ $quick == 1 ]]; then
    under_display "$bench/velmarin_bench" --benchmark_min_time=0.001 --benchmark_repetitions=1
    under_display "$bench/velmarin_vst3_bench" --benchmark_min_time=0.001 --benchmark_repetitions=1
    under_display "$bench/velmarin-block-runner" velmarin examples 64 1 16
    echo "Every benchmark ran."
    exit 0
fi

timed=(--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
       --benchmark_min_time=0.05 --benchmark_format=json)

echo "== timings"
under_display "$bench/velmarin_bench" "${timed[@]}" --benchmark_out="$results/bench.json" > /dev/null
under_display "$bench/velmarin_vst3_bench" "${timed[@]}" --benchmark_out="$results/vst3.json" > /dev/null

echo "== instruction counts"
for pair in examples near-zero; do
    for block in 16 64 256 1024; do
        for way in floor velmarin graph; do
            under_display valgrind --tool=callgrind --collect-atstart=no \
                --callgrind-out-file="$results/callgrind.$way.$pair.$block" \
                "$bench/velmarin-block-runner" "$way" "$pair" "$block" 1 200 > /dev/null 2>&1
        done
    done
done

echo "== allocations, locks and system calls per block"
for pair in near-zero examples; do
    for way in floor velmarin graph; do
        under_display strace -f -qq -o "$results/strace.$way.$pair" \
            "$bench/velmarin-block-runner" "$way" "$pair" 64 1 1000 > "$results/counts.$way.$pair"
    done
done

for way in direct velmarin velmarin-slots direct-automated velmarin-automated; do
    under_display strace -f -qq -o "$results/strace.vst3-$way" \
        "$bench/velmarin_vst3_bench" --run-blocks "$way" 64 1000 > "$results/counts.vst3-$way"
    under_display valgrind --tool=callgrind --collect-atstart=no \
        --callgrind-out-file="$results/callgrind.vst3-$way.64" \
        "$bench/velmarin_vst3_bench" --run-blocks "$way" 64 200 > /dev/null 2>&1
done

python3 bench/report.py "$results" docs/benchmarks.md
echo "Wrote docs/benchmarks.md."
