#include "tests/support/ChainFixture.h"

#include <gtest/gtest.h>

namespace velmarin::test
{
namespace
{
    using SlotState = ChainFixture::SlotState;

    constexpr int blockSize = 64;

    juce::AudioBuffer<float> makeNoise (int channels)
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::Random random (42);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        return buffer;
    }

    std::vector<int> notesOf (const juce::MidiBuffer& midi)
    {
        std::vector<int> notes;

        for (const auto metadata : midi)
            notes.push_back (metadata.getMessage().getNoteNumber());

        return notes;
    }

    std::vector<int> positionsOf (const juce::MidiBuffer& midi)
    {
        std::vector<int> positions;

        for (const auto metadata : midi)
            positions.push_back (metadata.samplePosition);

        return positions;
    }

    juce::MidiBuffer hostMidi()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 40);
        return midi;
    }

    // The MIDI stage of these tests: replaces the host's MIDI with events around and inside the
    // block (note number = intended position + 100, so events can be told apart) and writes 0.25.
    void arpeggiate (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        midi.clear();

        for (auto position : { -5, 0, 10, 63, 64, 100 })
            midi.addEvent (juce::MidiMessage::noteOn (1, 27 + position, 0.8f), position);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, 0, buffer.getNumSamples());

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, buffer.getNumSamples());
    }

    // The synth stage: leaves one event of its own in the buffer and adds 0.5 to every sample.
    void synthesise (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        midi.addEvent (juce::MidiMessage::noteOn (2, 1, 0.1f), 20);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::add (buffer.getWritePointer (c), 0.5f, buffer.getNumSamples());
    }
}

TEST (AudioPath, EmptyChainPassesInputAndMidiAndSilencesExtraOutputs)
{
    ChainFixture chain;
    auto& processor = *chain.processor;

    juce::AudioProcessor::BusesLayout monoInStereoOut;
    monoInStereoOut.inputBuses.add (juce::AudioChannelSet::mono());
    monoInStereoOut.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (monoInStereoOut));
    processor.prepareToPlay (48000.0, blockSize);

    auto buffer = makeNoise (2);
    const auto original = buffer;
    auto midi = hostMidi();

    processor.processBlock (buffer, midi);

    for (int i = 0; i < blockSize; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), original.getSample (0, i));
        EXPECT_EQ (buffer.getSample (1, i), 0.0f);
    }

    EXPECT_EQ (notesOf (midi), (std::vector<int> { 60, 60 }));
    EXPECT_EQ (positionsOf (midi), (std::vector<int> { 3, 40 }));
}

struct StageCase
{
    const char* name;
    SlotState midi, synth;
    std::vector<int> notesReachingSynth;   // empty when the synth does not run
    std::vector<int> notesBackToHost;
    float inputWeight, offset;              // each output sample is inputWeight × input + offset
};

class AudioPathStages : public ::testing::TestWithParam<StageCase> {};

TEST_P (AudioPathStages, RunsTheReadyStagesInOrder)
{
    const auto& param = GetParam();
    ChainFixture chain;
    chain.fillMidi (param.midi, arpeggiate);
    chain.fillSynth (param.synth, synthesise);
    chain.processor->prepareToPlay (48000.0, blockSize);

    auto buffer = makeNoise (2);
    const auto original = buffer;
    auto midi = hostMidi();

    chain.processor->processBlock (buffer, midi);

    if (chain.synthPlugin != nullptr && param.synth == SlotState::ready)
    {
        std::vector<int> received;

        for (auto& [position, message] : chain.synthPlugin->lastReceivedMidi)
            received.push_back (message.getNoteNumber());

        EXPECT_EQ (received, param.notesReachingSynth);
    }

    if (chain.midiPlugin != nullptr && param.midi != SlotState::ready)
        EXPECT_EQ (chain.midiPlugin->processedBlocks, 0);

    if (chain.synthPlugin != nullptr && param.synth != SlotState::ready)
        EXPECT_EQ (chain.synthPlugin->processedBlocks, 0);

    EXPECT_EQ (notesOf (midi), param.notesBackToHost);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            EXPECT_FLOAT_EQ (buffer.getSample (c, i), param.inputWeight * original.getSample (c, i) + param.offset);
}

INSTANTIATE_TEST_SUITE_P (Cases, AudioPathStages, ::testing::Values (
    // The synth alone hears the host and whatever it leaves goes back to the host.
    StageCase { "onlySynthReady", SlotState::empty, SlotState::ready, { 60, 60 }, { 60, 1, 60 }, 1.0f, 0.5f },
    // The MIDI stage alone: its audio and its events inside the block, in order.
    StageCase { "onlyMidiReady", SlotState::ready, SlotState::empty, {}, { 27, 37, 90 }, 0.0f, 0.25f },
    // Both: the synth hears all the MIDI stage produced, the host only what lies in the block.
    StageCase { "bothReady", SlotState::ready, SlotState::ready, { 22, 27, 37, 90, 91, 127 }, { 27, 37, 90 }, 0.0f, 0.75f },
    // Loaded but not ready: skipped as if empty.
    StageCase { "bothLoadedNotReady", SlotState::loaded, SlotState::loaded, {}, { 60, 60 }, 1.0f, 0.0f },
    StageCase { "midiLoadedSynthReady", SlotState::loaded, SlotState::ready, { 60, 60 }, { 60, 1, 60 }, 1.0f, 0.5f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (AudioPath, PrepareAndReleaseReachLoadedAndReadySlotsMidiFirst)
{
    ChainFixture chain;
    chain.fillMidi (SlotState::loaded);
    chain.fillSynth (SlotState::ready);

    chain.processor->prepareToPlay (44100.0, 128);
    chain.processor->releaseResources();

    EXPECT_EQ (chain.journal.calls, (std::vector<juce::String> { "midi prepare 44100 128", "synth prepare 44100 128",
                                                                 "midi release", "synth release" }));
}

} // namespace velmarin::test
