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

//==============================================================================
namespace
{
    // The host's transport, playing from sample 0, moved on by the host block by block.
    struct HostTimeline final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo position;
            position.setIsPlaying (true);
            position.setTimeInSamples (blockStart);
            position.setTimeInSeconds ((double) blockStart / 48000.0);
            position.setBpm (120.0);
            position.setPpqPosition ((double) blockStart / 24000.0);
            return position;
        }

        juce::int64 blockStart = 0;
    };

    struct Heard
    {
        juce::int64 time;       // on the host's timeline, as the plug-in's play head places it
        int note;               // -1 for the MIDI stage's marker
        bool operator== (const Heard& other) const { return time == other.time && note == other.note; }
    };

    struct LongBlockRun
    {
        std::vector<float> left, right;
        std::vector<Heard> synthHeard, hostHeard;
        int largestPart = 0;
    };

    // Plays 12 prepared blocks of material through a chain of two doubles, in host blocks of the
    // given length. The MIDI stage passes the host's notes on and marks the end of every call
    // with an event at its length; the synth writes its timeline position into every sample and
    // notes what it hears when.
    LongBlockRun playInBlocksOf (int hostBlockLength, int synthChannels)
    {
        constexpr int totalLength = 12 * blockSize;
        LongBlockRun run;
        HostTimeline timeline;
        ChainFixture chain;

        const auto timeOf = [] (RecordingPluginInstance* instance)
        {
            auto* playHead = instance != nullptr ? instance->getPlayHead() : nullptr;
            const auto position = playHead != nullptr ? playHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
            return position.hasValue() ? position->getTimeInSamples().orFallback (-1) : -1;
        };

        chain.fillMidi (SlotState::ready, [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
        {
            run.largestPart = juce::jmax (run.largestPart, buffer.getNumSamples());
            buffer.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 1), buffer.getNumSamples());
        });

        chain.fillSynth (SlotState::ready, [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
        {
            run.largestPart = juce::jmax (run.largestPart, buffer.getNumSamples());
            const auto time = timeOf (chain.synthPlugin);

            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                run.synthHeard.push_back ({ time + metadata.samplePosition, message.isNoteOnOrOff() ? message.getNoteNumber() : -1 });
            }

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, (float) (time + i) + 0.25f * (float) c);
        });

        chain.synthPlugin->setPlayConfigDetails (2, synthChannels, 48000.0, blockSize);

        auto& processor = *chain.processor;
        processor.setPlayHead (&timeline);
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);

        for (int start = 0; start < totalLength; start += hostBlockLength)
        {
            const auto length = juce::jmin (hostBlockLength, totalLength - start);
            juce::AudioBuffer<float> buffer (2, length);
            buffer.clear();
            juce::MidiBuffer midi;

            // Notes across the material, some on the first sample of a prepared block.
            for (auto [time, note] : { std::pair (5, 60), std::pair (64, 62), std::pair (100, 64), std::pair (191, 65),
                                       std::pair (256, 67), std::pair (500, 69), std::pair (767, 71) })
                if (time >= start && time < start + length)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.5f), time - start);

            timeline.blockStart = start;
            processor.processBlock (buffer, midi);

            run.left.insert (run.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
            run.right.insert (run.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + length);

            for (const auto metadata : midi)
                if (metadata.getMessage().isNoteOn())
                    run.hostHeard.push_back ({ start + metadata.samplePosition, metadata.getMessage().getNoteNumber() });
        }

        return run;
    }
}

// A host block longer than the chain was prepared for goes through each stage in parts of the
// prepared size, each part at its own place on the timeline, in place for a stereo synth and in
// the slot's own buffer for a wide one: the sound and the events are those of the same material
// in blocks of the prepared size, and what a stage emits at the end of a part reaches the next
// stage at the start of the part that follows.
class LongBlocks : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P (LongBlocks, PlayLikeThePreparedSize)
{
    const auto synthChannels = GetParam().second;
    const auto prepared = playInBlocksOf (blockSize, synthChannels);

    for (auto hostBlockLength : { 3 * blockSize, 12 * blockSize })
    {
        SCOPED_TRACE (hostBlockLength);
        const auto longer = playInBlocksOf (hostBlockLength, synthChannels);

        EXPECT_EQ (longer.largestPart, blockSize);
        EXPECT_EQ (longer.left, prepared.left);
        EXPECT_EQ (longer.right, prepared.right);
        EXPECT_EQ (longer.hostHeard, prepared.hostHeard);
        EXPECT_EQ (longer.synthHeard.size(), prepared.synthHeard.size());
        EXPECT_TRUE (longer.synthHeard == prepared.synthHeard);
    }

    // Every prepared block's end marker reaches the synth, at the first sample of the next block.
    const auto markers = std::count_if (prepared.synthHeard.begin(), prepared.synthHeard.end(), [] (const Heard& h) { return h.note == -1; });
    EXPECT_EQ (markers, 12);
    EXPECT_EQ (prepared.hostHeard.size(), 7u);
    EXPECT_EQ (prepared.left[200], 200.0f);
}

INSTANTIATE_TEST_SUITE_P (Paths, LongBlocks, ::testing::Values (std::pair ("stereo", 2), std::pair ("wide", 4)),
                          [] (const auto& info) { return std::string (info.param.first); });

} // namespace velmarin::test
