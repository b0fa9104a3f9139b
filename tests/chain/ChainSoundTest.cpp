#include "tests/support/AllocationCounter.h"
#include "tests/support/BlockRunSince.h"
#include "tests/support/LoadingFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace velmarin::test
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    struct Rendering
    {
        std::vector<float> audio;          // the left channel
        std::vector<int> noteOnTimes;      // absolute sample positions of the MIDI back to the host
        std::vector<int> noteOnNumbers;
        bool midiOutsideBlock = false;
    };

    // Holds a C major chord for the given time and records what comes back to the host.
    Rendering render (VelmarinAudioProcessor& processor, double seconds)
    {
        Rendering result;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto blocks = (int) (seconds * sampleRate) / blockSize;

        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            midi.clear();

            if (block == 0)
                for (auto note : { 60, 64, 67 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

            processor.processBlock (buffer, midi);

            for (const auto metadata : midi)
            {
                result.midiOutsideBlock |= metadata.samplePosition < 0 || metadata.samplePosition >= blockSize;

                if (metadata.getMessage().isNoteOn())
                {
                    result.noteOnTimes.push_back (block * blockSize + metadata.samplePosition);
                    result.noteOnNumbers.push_back (metadata.getMessage().getNoteNumber());
                }
            }

            result.audio.insert (result.audio.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        return result;
    }

    float rms (const std::vector<float>& audio, int start, int length)
    {
        double sum = 0.0;
        start = juce::jlimit (0, (int) audio.size(), start);
        const auto end = juce::jmin ((int) audio.size(), start + length);

        for (int i = start; i < end; ++i)
            sum += audio[(size_t) i] * audio[(size_t) i];

        return end > start ? (float) std::sqrt (sum / (end - start)) : 0.0f;
    }

    void fillChain (LoadingFixture& fixture, const juce::String& midiPath, const juce::String& synthPath)
    {
        auto& processor = *fixture.processor;
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.installPlugin (processor.midiSlot, midiPath);
        processor.installPlugin (processor.synthSlot, synthPath);
    }
}

struct ChainCase
{
    const char* name;
    juce::String midiPath, synthPath;
};

class ChainSound : public ::testing::TestWithParam<ChainCase> {};

// A held chord goes in; the arpeggiator's steps come out, one by one, as sound and as MIDI.
TEST_P (ChainSound, HeldChordComesOutArpeggiated)
{
    LoadingFixture fixture;
    fillChain (fixture, GetParam().midiPath, GetParam().synthPath);
    ASSERT_TRUE (fixture.alerts.empty()) << fixture.alerts[0].message;
    ASSERT_TRUE (fixture.processor->midiSlot.isReady());
    ASSERT_TRUE (fixture.processor->synthSlot.isReady());

    const auto result = render (*fixture.processor, 2.0);

    EXPECT_FALSE (result.midiOutsideBlock);
    ASSERT_GE (result.noteOnTimes.size(), 8u) << "the arpeggiator should play several steps in two seconds";

    // Steps are evenly spaced and walk through the held notes.
    const auto step = result.noteOnTimes[1] - result.noteOnTimes[0];
    EXPECT_GT (step, 0);

    for (size_t i = 1; i < result.noteOnTimes.size(); ++i)
        EXPECT_NEAR (result.noteOnTimes[i] - result.noteOnTimes[i - 1], step, 2) << "step " << i;

    EXPECT_EQ (std::set<int> (result.noteOnNumbers.begin(), result.noteOnNumbers.end()), (std::set<int> { 60, 64, 67 }));

    // The synth sounds, and every step starts louder than the gap before it.
    EXPECT_GT (rms (result.audio, 0, (int) result.audio.size()), 0.01f);

    for (size_t i = 1; i < result.noteOnTimes.size(); ++i)
    {
        const auto onset = result.noteOnTimes[i];
        EXPECT_GT (rms (result.audio, onset + step / 8, step / 4), rms (result.audio, onset - step / 4, step / 4))
            << "no onset at step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, ChainSound, ::testing::Values (
    ChainCase { "vst3", LoadingFixture::vst3 ("ExampleArpeggiator"), LoadingFixture::vst3 ("ExampleSynth") },
    ChainCase { "vst2", LoadingFixture::vst2 ("ExampleArpeggiator"), LoadingFixture::vst2 ("ExampleSynth") },
    ChainCase { "vst3ArpDrivesRealVst2Synth", LoadingFixture::vst3 ("ExampleArpeggiator"), "/usr/lib/vst/Kars-vst.so" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Synths as they ship: with more outputs than the chain's stereo buffer (it plays through its own
// buffer, and the first stereo pair is heard), with a mono output (heard on both channels), with
// an audio input (it hears the host's input). Every sample of the host's channels is the synth's,
// also for blocks longer or shorter than the host announced: nothing of the host's input leaks
// past a synth that does not take it, nothing is allocated on the audio thread, and the sanitizer
// build shows that nothing is read or written past the host's channels.
struct SynthBusesCase
{
    const char* name;
    const char* synth;
    int blockLength;
    float input;                    // on every sample of both of the host's channels
    std::array<float, 2> expected;  // on every sample of the host's channels afterwards
};

class SynthBuses : public ::testing::TestWithParam<SynthBusesCase> {};

TEST_P (SynthBuses, FillTheHostsChannelsWithoutAllocating)
{
    LoadingFixture fixture;
    auto& processor = *fixture.processor;
    fillChain (fixture, {}, LoadingFixture::vst3 (GetParam().synth));
    ASSERT_TRUE (fixture.alerts.empty()) << fixture.alerts[0].message;
    ASSERT_TRUE (processor.synthSlot.isReady());

    const auto length = GetParam().blockLength;
    juce::AudioBuffer<float> buffer (2, length);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::size_t allocations = 0;
    constexpr int warmUpBlocks = 2;

    for (int i = 0; i < 20; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), GetParam().input, length);

        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), length - 1);

        const AllocationCounter counter;
        processor.processBlock (buffer, midi);

        // The hosting layer and the plug-in settle in during their first blocks.
        if (i >= warmUpBlocks)
            allocations += counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto range = buffer.findMinMax (channel, 0, length);
        EXPECT_EQ (range.getStart(), GetParam().expected[(size_t) channel]) << "channel " << channel;
        EXPECT_EQ (range.getEnd(), GetParam().expected[(size_t) channel]) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Synths, SynthBuses, ::testing::Values (
    SynthBusesCase { "fourChannels",              "FourChannelSynth", blockSize,              0.0f, { 0.125f, 0.25f } },
    SynthBusesCase { "fourChannelsLongerBlock",   "FourChannelSynth", 3 * blockSize + 17,     0.0f, { 0.125f, 0.25f } },
    SynthBusesCase { "fourChannelsShorterBlock",  "FourChannelSynth", 33,                     0.5f, { 0.125f, 0.25f } },
    SynthBusesCase { "monoOutput",                "MonoSynth",        blockSize,              0.5f, { 0.125f, 0.125f } },
    SynthBusesCase { "monoOutputLongerBlock",     "MonoSynth",        2 * blockSize + 5,      0.5f, { 0.125f, 0.125f } },
    SynthBusesCase { "eightStereoOutputs",        "MultiOutputSynth", blockSize,              0.5f, { 0.125f, 0.25f } },
    SynthBusesCase { "eightStereoOutputsLonger",  "MultiOutputSynth", 2 * blockSize + 5,      0.5f, { 0.125f, 0.25f } },
    SynthBusesCase { "audioInput",                "AudioInputSynth",  blockSize,              0.5f, { 0.625f, 0.75f } },
    SynthBusesCase { "audioInputLongerBlock",     "AudioInputSynth",  2 * blockSize + 5,      0.5f, { 0.625f, 0.75f } }),
    [] (const auto& info) { return std::string (info.param.name); });

// Preparing a slot again while the audio thread runs it must wait for the thread to leave it:
// a VST 2 plug-in's buffers are reallocated by its prepare.
TEST (ChainSound, ReinstallWhileProcessingIsSafe)
{
    LoadingFixture fixture;
    auto& processor = *fixture.processor;
    const juce::String synthPath ("/usr/lib/vst/Kars-vst.so");
    fillChain (fixture, LoadingFixture::vst2 ("ExampleArpeggiator"), synthPath);
    ASSERT_TRUE (processor.synthSlot.isReady());

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (running)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Installs answered from the check cache take well under a millisecond: each round waits
    // for a block, so that the audio thread really runs between them.
    auto seen = 0;

    for (int round = 0; round < 20; ++round)
    {
        EXPECT_TRUE (blockRunSince (blocks, seen)) << "round " << round;
        seen = blocks.load();
        processor.setRateAndBufferSizeDetails (round % 2 == 0 ? 44100.0 : 96000.0, round % 2 == 0 ? 512 : 1024);
        processor.installPlugin (processor.synthSlot, synthPath);
        processor.installPlugin (processor.midiSlot, LoadingFixture::vst2 ("ExampleArpeggiator"));
        EXPECT_TRUE (processor.synthSlot.isReady());
    }

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (fixture.alerts.empty());
}

} // namespace velmarin::test
