#include "tests/support/AllocationCounter.h"
#include "tests/support/ChainFixture.h"

#include <gtest/gtest.h>

namespace velmarin::test
{

// With both stages running and the MIDI stage busy, the chain itself must not touch the heap:
// the hosted doubles write into the host's preallocated buffer, so any allocation is ours.
TEST (RealtimeSafety, ProcessBlockNeverAllocatesOncePrepared)
{
    constexpr int blockSize = 256;
    int block = 0;

    ChainFixture chain;
    chain.fillMidi (ChainFixture::SlotState::ready, [&block] (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
    {
        // Every block a few notes; every fifth block a burst of thousands, around and inside it.
        const auto events = (block++ % 5 == 4) ? 2000 : 4;

        for (int i = 0; i < events; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 48, 0.7f), (i * 7) % (blockSize + 40) - 20);
    });
    chain.fillSynth (ChainFixture::SlotState::ready, [] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        buffer.applyGain (0.5f);
    });

    auto& processor = *chain.processor;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 18);

    std::size_t allocations = 0;
    int eventsToHost = 0;

    for (int i = 0; i < 20; ++i)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);

        {
            const AllocationCounter counter;
            processor.processBlock (buffer, midi);
            allocations += counter.getCount();
        }

        eventsToHost = std::max (eventsToHost, midi.getNumEvents());
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (eventsToHost, 1000) << "the burst must really have reached the host";
}

TEST (RealtimeSafety, AllocationCounterSeesAllocations)
{
    const AllocationCounter counter;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    EXPECT_GT (counter.getCount(), 0u);
}

} // namespace velmarin::test
