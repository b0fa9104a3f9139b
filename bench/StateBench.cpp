// Saving and restoring a chain as its hosted states grow, against the base64 encoding and
// decoding of the same bytes, which the chain's document cannot do without.

#include "bench/BenchPluginInstance.h"
#include "bench/OperationCounter.h"
#include "processor/VelmarinAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace velmarin::bench
{
namespace
{
    /** A prepared processor whose slots hold plug-ins with states of the given size. */
    std::unique_ptr<VelmarinAudioProcessor> createChain (size_t stateBytes, int numParameters = 0)
    {
        auto processor = std::make_unique<VelmarinAudioProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 256);
        processor->prepareToPlay (48000.0, 256);

        // Only the midiSlot instance is built as a MIDI plug-in. Each slot is prepared right after
        // its instance is set.
        for (auto* slot : { &processor->midiSlot, &processor->synthSlot })
        {
            slot->instance = std::make_unique<BenchPluginInstance> (slot == &processor->midiSlot, numParameters, stateBytes);
            processor->prepareSlot (*slot);
        }

        return processor;
    }

    /** The most the heap grew while the operation ran once, as a counter of the benchmark. */
    template <typename Operation>
    void recordPeakHeapGrowth (benchmark::State& state, Operation&& operation)
    {
        // Read before the reset, so the counter is the peak during the operation minus the heap at
        // its start. For example, 5,000,000 bytes before and a peak of 5,300,000 records 300,000.
        const auto before = OperationCounter::getHeapBytes();
        OperationCounter::resetPeakHeapBytes();
        operation();
        state.counters["peakBytes"] = (double) (OperationCounter::getPeakHeapBytes() - before);
    }

    //==============================================================================
    void saveChain (benchmark::State& state)
    {
        auto chain = createChain ((size_t) state.range (0));
        // Reused across iterations, so later saves can write into storage that is already there.
        juce::MemoryBlock saved;

        for (auto _ : state)
        {
            chain->getStateInformation (saved);
            benchmark::DoNotOptimize (saved.getData());
        }

        // Measured once, after the timed loop, with a fresh block so the growth includes the
        // document's own storage.
        recordPeakHeapGrowth (state, [&] { juce::MemoryBlock once; chain->getStateInformation (once); });
        // Two states of range(0) bytes per iteration; the 1 MiB case counts 2 MiB.
        state.SetBytesProcessed (state.iterations() * state.range (0) * 2);
    }

    void encodeStates (benchmark::State& state)
    {
        // Same sizes and seed as the chain's plug-ins, so the bytes encoded match what the chain
        // saves.
        BenchPluginInstance midi (true, 0, (size_t) state.range (0)), synth (false, 0, (size_t) state.range (0));

        auto encode = [&]
        {
            auto first = midi.state.toBase64Encoding();
            auto second = synth.state.toBase64Encoding();
            benchmark::DoNotOptimize (first.getCharPointer().getAddress());
            benchmark::DoNotOptimize (second.getCharPointer().getAddress());
        };

        for (auto _ : state)
            encode();

        recordPeakHeapGrowth (state, encode);
        state.SetBytesProcessed (state.iterations() * state.range (0) * 2);
    }

    void restoreChain (benchmark::State& state)
    {
        auto chain = createChain ((size_t) state.range (0));
        juce::MemoryBlock saved;
        // Saved once before the loop; each iteration restores this same document.
        chain->getStateInformation (saved);

        for (auto _ : state)
            chain->setStateInformation (saved.getData(), (int) saved.getSize());

        recordPeakHeapGrowth (state, [&] { chain->setStateInformation (saved.getData(), (int) saved.getSize()); });
        state.SetBytesProcessed (state.iterations() * state.range (0) * 2);
    }

    void decodeStates (benchmark::State& state)
    {
        BenchPluginInstance midi (true, 0, (size_t) state.range (0)), synth (false, 0, (size_t) state.range (0));
        // Encoded outside the loop, so only decoding is timed.
        const auto first = midi.state.toBase64Encoding();
        const auto second = synth.state.toBase64Encoding();

        auto decode = [&]
        {
            juce::MemoryBlock firstState, secondState;
            firstState.fromBase64Encoding (first);
            secondState.fromBase64Encoding (second);
            benchmark::DoNotOptimize (firstState.getData());
            benchmark::DoNotOptimize (secondState.getData());
        };

        for (auto _ : state)
            decode();

        recordPeakHeapGrowth (state, decode);
        state.SetBytesProcessed (state.iterations() * state.range (0) * 2);
    }

    //==============================================================================
    /** The first restore of a project: both slots hold plug-ins with this many parameters, and
        the document's capacities make room for all of them.
    */
    void publishParameters (benchmark::State& state)
    {
        const auto numParameters = (int) state.range (0);
        juce::MemoryBlock document;
        // The document comes from a chain with the same parameter counts and empty states.
        createChain (0, numParameters)->getStateInformation (document);

        for (auto _ : state)
        {
            state.PauseTiming();
            // A fresh chain on each pass, built with timing paused, makes every timed restore a
            // first one.
            auto chain = createChain (0, numParameters);
            state.ResumeTiming();

            const auto published = chain->restorePluginChain (document.getData(), (int) document.getSize());

            state.PauseTiming();

            // At least 2 * numParameters, for the two slots; the test does not require an exact
            // count.
            if (! published || chain->getParameters().size() < 2 * numParameters)
                state.SkipWithError ("the parameters were not published");

            chain.reset();
            state.ResumeTiming();
        }

        // Items are the parameters of both slots, 20,000 per iteration for the 10000 case.
        state.SetItemsProcessed (state.iterations() * numParameters * 2);
    }
}

// The state sizes run 1 KiB, 1 MiB and 16 MiB.
constexpr int64_t kilobyte = 1024;

BENCHMARK (saveChain)->Arg (kilobyte)->Arg (kilobyte * kilobyte)->Arg (16 * kilobyte * kilobyte)->Unit (benchmark::kMicrosecond);
BENCHMARK (encodeStates)->Arg (kilobyte)->Arg (kilobyte * kilobyte)->Arg (16 * kilobyte * kilobyte)->Unit (benchmark::kMicrosecond);
BENCHMARK (restoreChain)->Arg (kilobyte)->Arg (kilobyte * kilobyte)->Arg (16 * kilobyte * kilobyte)->Unit (benchmark::kMicrosecond);
BENCHMARK (decodeStates)->Arg (kilobyte)->Arg (kilobyte * kilobyte)->Arg (16 * kilobyte * kilobyte)->Unit (benchmark::kMicrosecond);
BENCHMARK (publishParameters)->Arg (10)->Arg (1000)->Arg (10000)->Unit (benchmark::kMicrosecond);

} // namespace velmarin::bench
