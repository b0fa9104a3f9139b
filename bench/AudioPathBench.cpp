// The cost of one block through the chain: Velmarin against the floor of two direct calls and
// against a graph with the same two plug-ins as nodes, for VST3, in-process and LV2 pairs.

#include "bench/RigCache.h"

#include <benchmark/benchmark.h>

namespace velmarin::bench
{
namespace
{
    void audioPath (benchmark::State& state)
    {
        auto& rig = RigCache::get ((AudioPathRig::Way) state.range (0), (AudioPathRig::Pair) state.range (1),
                                   (int) state.range (2), state.range (3) != 0);

        if (rig.getError().isNotEmpty())
        {
            state.SkipWithError (rig.getError().toRawUTF8());
            return;
        }

        for (auto _ : state)
            rig.processBlock();

        state.SetItemsProcessed (state.iterations() * state.range (2));
        state.counters["peak"] = rig.getLastPeak();
    }
}

// way: 0 floor, 1 velmarin, 2 graph; pair: 0 the example plug-ins, 1 the near-zero pair, 2 the
// Debian LV2 pair.
BENCHMARK (audioPath)
    ->ArgNames ({ "way", "pair", "block", "midi" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2 }, { 16, 64, 256, 1024 }, { 0, 1 } });

} // namespace velmarin::bench
