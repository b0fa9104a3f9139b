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

    juce::MidiBuffer midi;
    midi.ensureSize (1 << 18);

    std::size_t allocations = 0;
    int eventsToHost = 0;

    // Ten blocks of the prepared size, then ten longer ones, which run in parts through the host's
    // own channels.
    for (int i = 0; i < 20; ++i)
    {
        juce::AudioBuffer<float> buffer (2, i < 10 ? blockSize : 3 * blockSize + 17);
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

// A synth with more channels than a buffer keeps pointers for in place (32) runs in the slot's own
// buffer, in blocks of every length the host may send, and the audio thread allocates nothing.
TEST (RealtimeSafety, ASynthWithManyChannelsRunsInItsOwnBufferWithoutAllocating)
{
    constexpr int blockSize = 256;
    constexpr int synthChannels = 36;
    int largestPart = 0, channelsSeen = 0;

    ChainFixture chain;
    chain.fillSynth (ChainFixture::SlotState::ready, [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        largestPart = juce::jmax (largestPart, buffer.getNumSamples());
        channelsSeen = buffer.getNumChannels();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.125f * (float) (channel + 1), buffer.getNumSamples());
    });
    chain.synthPlugin->setPlayConfigDetails (2, synthChannels, 48000.0, blockSize);

    auto& processor = *chain.processor;
    processor.prepareToPlay (48000.0, blockSize);

    for (auto length : { blockSize, 33, 2 * blockSize + 1 })
    {
        juce::AudioBuffer<float> buffer (2, length);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        std::size_t allocations = 0;

        for (int i = 0; i < 10; ++i)
        {
            buffer.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), length - 1);

            const AllocationCounter counter;
            processor.processBlock (buffer, midi);
            allocations += counter.getCount();
        }

        EXPECT_EQ (allocations, 0u) << length << " samples";
        EXPECT_EQ (channelsSeen, synthChannels);
        EXPECT_LE (largestPart, blockSize) << "a longer block goes through in parts of the prepared size";

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto range = buffer.findMinMax (channel, 0, length);
            EXPECT_EQ (range.getStart(), 0.125f * (float) (channel + 1)) << length << " samples, channel " << channel;
            EXPECT_EQ (range.getEnd(), 0.125f * (float) (channel + 1)) << length << " samples, channel " << channel;
        }
    }
}

TEST (RealtimeSafety, AllocationCounterSeesAllocations)
{
    const AllocationCounter counter;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    EXPECT_GT (counter.getCount(), 0u);
}

} // namespace velmarin::test
