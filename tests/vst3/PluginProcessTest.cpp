#include "ChainBlock.h"
#include "EventList.h"
#include "ParameterChanges.h"
#include "Vst3Module.h"
#include "Vst3Plugin.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/RecordedCalls.h"
#include "tests/support/SlotsSetting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include <sys/syscall.h>
#include <unistd.h>

namespace velmarin::test
{
namespace
{
    using namespace velmarin::host;
    using namespace Steinberg;

    constexpr int32 blockSize = 128;

    /** A plug-in file opened and prepared at 48 kHz in blocks of blockSize, or null with the
        reason in error.
    */
    std::unique_ptr<Vst3Plugin> openPrepared (const std::string& path, std::string& error)
    {
        std::shared_ptr<Vst3Module> module = Vst3Module::load (path, error);
        auto plugin = module != nullptr ? Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error) : nullptr;

        if (plugin != nullptr && ! plugin->prepare (48000.0, blockSize, error))
            plugin.reset();

        return plugin;
    }

    std::string examplePlugin (const std::string& name)
    {
        return std::string (VELMARIN_PLUGINS_DIR) + "/vst3/" + name + ".vst3";
    }

    std::string exampleVst2Plugin (const std::string& name)
    {
        return std::string (VELMARIN_PLUGINS_DIR) + "/vst/" + name + ".so";
    }

    /** The built bundle holding the example arpeggiator and synth, as a project reopens it. */
    std::unique_ptr<Vst3Plugin> openExampleChain (std::string& error, std::string (*pluginFile) (const std::string&) = examplePlugin)
    {
        auto plugin = openPrepared (VELMARIN_BUNDLE, error);

        if (plugin != nullptr
            && ! plugin->setState (frame ("<ChainState ChainViewMode=\"0\" MidiFile=\"" + pluginFile ("ExampleArpeggiator")
                                          + "\" SynthFile=\"" + pluginFile ("ExampleSynth") + "\"/>"),
                                   error))
            plugin.reset();

        return plugin;
    }

    Vst::ParamID findBypass (Vst3Plugin& plugin)
    {
        for (int32 i = 0; i < plugin.getParameterCount(); ++i)
        {
            Vst3Plugin::ParameterInfo info;

            if (plugin.getParameterInfo (i, info) && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                return info.id;
        }

        return Vst::kNoParamId;
    }
}

// With both slots empty the chain is transparent: audio and MIDI come back as they went in.
TEST (PluginProcess, EmptyChainReturnsInputAndMidiUnchanged)
{
    std::string error;
    auto plugin = openPrepared (VELMARIN_BUNDLE, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);

    for (int32 i = 0; i < blockSize; ++i)
    {
        left[(size_t) i] = std::sin ((float) i * 0.05f);
        right[(size_t) i] = -0.5f * left[(size_t) i];
    }

    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };

    EventList events (16);
    events.addNoteOn (5, 0, 60, 0.75f);
    events.addNoteOff (100, 0, 60, 0.0f);

    for (int block = 0; block < 3; ++block)
    {
        ASSERT_EQ (plugin->process (inputs, 2, outputs, 2, blockSize, &events), kResultOk);

        EXPECT_EQ (outLeft, left);
        EXPECT_EQ (outRight, right);

        auto& out = plugin->getOutputEvents();
        ASSERT_EQ (out.getEventCount(), 2);

        Vst::Event first {}, second {};
        ASSERT_EQ (out.getEvent (0, first), kResultOk);
        ASSERT_EQ (out.getEvent (1, second), kResultOk);

        EXPECT_EQ (first.type, Vst::Event::kNoteOnEvent);
        EXPECT_EQ (first.sampleOffset, 5);
        EXPECT_EQ (first.noteOn.pitch, 60);
        EXPECT_NEAR (first.noteOn.velocity, 0.75f, 1.0f / 127.0f);
        EXPECT_EQ (second.type, Vst::Event::kNoteOffEvent);
        EXPECT_EQ (second.sampleOffset, 100);
        EXPECT_EQ (second.noteOff.pitch, 60);
    }
}

// Hosts may hand over the same memory for input and output channels. Whichever they share, each
// output channel ends up holding its own input channel.
struct SharedChannels
{
    const char* name;
    std::array<int, 2> outputs; // which buffer each output channel writes: 0, 1 the inputs, 2, 3 others
};

class EmptyChainWithSharedChannels : public ::testing::TestWithParam<SharedChannels> {};

TEST_P (EmptyChainWithSharedChannels, ReturnsEachInputChannelOnItsOutput)
{
    std::string error;
    auto plugin = openPrepared (VELMARIN_BUNDLE, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::array<std::vector<float>, 4> memory;
    std::array<std::vector<float>, 2> sent;

    for (int block = 0; block < 3; ++block)
    {
        for (auto& channel : memory)
            channel.assign ((size_t) blockSize, 0.25f);

        for (size_t channel = 0; channel < 2; ++channel)
        {
            for (int32 i = 0; i < blockSize; ++i)
                memory[channel][(size_t) i] = (channel == 0 ? 1.0f : -0.5f) * std::sin ((float) (i + block * blockSize) * 0.05f);

            sent[channel] = memory[channel];
        }

        // Straight to the processor: the host's own process() keeps buffers of its own.
        float* inputChannels[] = { memory[0].data(), memory[1].data() };
        float* outputChannels[] = { memory[(size_t) GetParam().outputs[0]].data(), memory[(size_t) GetParam().outputs[1]].data() };
        Vst::AudioBusBuffers input {}, output {};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = inputChannels;
        output.channelBuffers32 = outputChannels;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;

        ASSERT_EQ (plugin->getAudioProcessor()->process (data), kResultOk);

        EXPECT_EQ (memory[(size_t) GetParam().outputs[0]], sent[0]) << "block " << block;
        EXPECT_EQ (memory[(size_t) GetParam().outputs[1]], sent[1]) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (Buffers, EmptyChainWithSharedChannels,
                          ::testing::Values (SharedChannels { "separate", { 2, 3 } },
                                             SharedChannels { "inPlace", { 0, 1 } },
                                             SharedChannels { "leftInPlace", { 0, 3 } },
                                             SharedChannels { "crossed", { 1, 0 } },
                                             SharedChannels { "leftOverTheRightInput", { 1, 3 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Synths as they ship, through the bundle in a VST3 host: a mono output is heard on both
// channels, of eight stereo outputs the first pair, and a synth with an audio input hears the
// host's input; nothing of the input reaches the output past a synth that does not take it.
struct SynthBusesThroughTheBundle
{
    const char* name;
    const char* synth;
    std::array<float, 2> expected; // on every sample of the output, with 0.5 on every input sample
};

class SynthBuses : public ::testing::TestWithParam<SynthBusesThroughTheBundle> {};

TEST_P (SynthBuses, PlayOnTheHostsStereoOutput)
{
    std::string error;
    auto plugin = openPrepared (VELMARIN_BUNDLE, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->setState (frame ("<ChainState ChainViewMode=\"0\" SynthFile=\"" + examplePlugin (GetParam().synth) + "\"/>"),
                                   error))
        << error;

    std::vector<float> left (blockSize, 0.5f), right (blockSize, 0.5f), outLeft (blockSize), outRight (blockSize);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    EventList none (1);

    for (int block = 0; block < 4; ++block)
    {
        ASSERT_EQ (plugin->process (inputs, 2, outputs, 2, blockSize, &none), kResultOk);

        EXPECT_EQ (*std::min_element (outLeft.begin(), outLeft.end()), GetParam().expected[0]) << "block " << block;
        EXPECT_EQ (*std::max_element (outLeft.begin(), outLeft.end()), GetParam().expected[0]) << "block " << block;
        EXPECT_EQ (*std::min_element (outRight.begin(), outRight.end()), GetParam().expected[1]) << "block " << block;
        EXPECT_EQ (*std::max_element (outRight.begin(), outRight.end()), GetParam().expected[1]) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (Synths, SynthBuses,
                          ::testing::Values (SynthBusesThroughTheBundle { "stereoOutput", "SynthThirtyParameters", { 0.125f, 0.25f } },
                                             SynthBusesThroughTheBundle { "monoOutput", "MonoSynth", { 0.125f, 0.125f } },
                                             SynthBusesThroughTheBundle { "eightStereoOutputs", "MultiOutputSynth", { 0.125f, 0.25f } },
                                             SynthBusesThroughTheBundle { "audioInput", "AudioInputSynth", { 0.625f, 0.75f } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A hosted VST3 plug-in is let go as the SDK describes: its processor, connection points and
// every other interface taken from its objects are released before the component and the edit
// controller are terminated, so that at each terminate() its host holds that object alone.
TEST (PluginProcess, AHostedPluginIsReleasedBeforeItIsTerminated)
{
    const RecordedCalls calls;

    {
        std::string error;
        auto plugin = openPrepared (VELMARIN_BUNDLE, error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_TRUE (plugin->setState (frame ("<ChainState ChainViewMode=\"0\" SynthFile=\"" + examplePlugin ("RecordsCalls") + "\"/>"), error))
            << error;

        std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
        const float* inputs[] = { left.data(), right.data() };
        float* outputs[] = { outLeft.data(), outRight.data() };
        EventList none (1);
        ASSERT_EQ (plugin->process (inputs, 2, outputs, 2, blockSize, &none), kResultOk);
        EXPECT_EQ (outLeft[0], 0.25f) << "the hosted plug-in should play";
    }

    std::map<std::string, std::string> terminations;

    for (const auto& call : calls.read())
        if (call.call == "terminate")
            terminations[call.object] = call.references;

    EXPECT_EQ (terminations["component"], "references=1");
    EXPECT_EQ (terminations["controller"], "references=1");
}

//==============================================================================
// A host that makes every call from one thread: the plug-in Velmarin hosts sees one thread for
// everything but its processing, from its creation to its termination, whatever the host does
// in between.
struct OneThreadCase
{
    const char* name;
    void (*hostDoes) (Vst3Plugin&);
    const char* shows; // a call the hosted plug-in gets from what the host does
};

class HostCallingFromOneThread : public ::testing::TestWithParam<OneThreadCase> {};

TEST_P (HostCallingFromOneThread, GivesTheHostedPluginOneThreadForItsCalls)
{
    const RecordedCalls calls;
    const SlotsSetting slots (128); // the hosted plug-ins' parameters in slots of their own

    {
        std::string error;
        auto plugin = openPrepared (VELMARIN_BUNDLE, error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_TRUE (plugin->setState (frame ("<ChainState ChainViewMode=\"0\" MidiFile=\"" + examplePlugin ("MidiTenParameters")
                                              + "\" SynthFile=\"" + examplePlugin ("RecordsCalls") + "\"/>"),
                                       error))
            << error;

        GetParam().hostDoes (*plugin);
    }

    EXPECT_TRUE (calls.contains (GetParam().shows)) << "no " << GetParam().shows << " reached the hosted plug-in";
    EXPECT_EQ (calls.threads().size(), 1u) << calls.describe();
}

namespace
{
    void playBlocks (Vst3Plugin& plugin)
    {
        std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
        const float* inputs[] = { left.data(), right.data() };
        float* outputs[] = { outLeft.data(), outRight.data() };
        EventList none (1);

        for (int block = 0; block < 8; ++block)
            ASSERT_EQ (plugin.process (inputs, 2, outputs, 2, blockSize, &none), kResultOk);
    }

    Vst::ParamID findHostedLevel (Vst3Plugin& plugin)
    {
        for (int32 i = 0; i < plugin.getParameterCount(); ++i)
        {
            Vst3Plugin::ParameterInfo info;

            if (plugin.getParameterInfo (i, info) && info.title.find ("Level") != std::string::npos)
                return info.id;
        }

        return Vst::kNoParamId;
    }
}

INSTANTIATE_TEST_SUITE_P (
    HostActions, HostCallingFromOneThread,
    ::testing::Values (
        OneThreadCase { "opensAndCloses", [] (Vst3Plugin&) {}, "terminate" },
        OneThreadCase { "plays", playBlocks, "setActive" },
        OneThreadCase { "setsAHostedParameter",
                        [] (Vst3Plugin& plugin)
                        {
                            const auto level = findHostedLevel (plugin);
                            ASSERT_NE (level, Vst::kNoParamId);
                            plugin.setParamNormalized (level, 0.25);
                            playBlocks (plugin);
                            // Time for the timers of Velmarin's message thread to run a few times.
                            std::this_thread::sleep_for (std::chrono::milliseconds (100));
                            plugin.setParamNormalized (level, 0.75);
                        }, "setParamNormalized" },
        OneThreadCase { "savesAndRestores",
                        [] (Vst3Plugin& plugin)
                        {
                            std::vector<std::uint8_t> saved;
                            std::string error;
                            ASSERT_TRUE (plugin.getState (saved, error)) << error;
                            ASSERT_TRUE (plugin.setState (saved, error)) << error;
                            playBlocks (plugin);
                        }, "setState" },
        OneThreadCase { "preparesAgain",
                        [] (Vst3Plugin& plugin)
                        {
                            std::string error;
                            plugin.unprepare();
                            ASSERT_TRUE (plugin.prepare (44100.0, blockSize * 2, error)) << error;
                            playBlocks (plugin);
                        }, "setupProcessing" }),
    [] (const auto& info) { return std::string (info.param.name); });

// A host that saves from a second thread (an autosave) while its first restores, plays and
// restores again: nothing waits for ever, and the plug-in Velmarin hosts sees the host's two
// threads and no other.
TEST (PluginProcess, AnAutosaveThreadIsTheOnlyOtherThreadTheHostedPluginSees)
{
    const RecordedCalls calls;
    const auto hostThread = std::to_string ((long) syscall (SYS_gettid));
    std::atomic<long> autosaveThread { 0 };
    const auto chain = frame ("<ChainState ChainViewMode=\"0\" SynthFile=\"" + examplePlugin ("RecordsCalls") + "\"/>");

    {
        std::string error;
        auto plugin = openPrepared (VELMARIN_BUNDLE, error);
        ASSERT_NE (plugin, nullptr) << error;

        std::atomic<bool> stop { false };
        std::atomic<int> saves { 0 };
        std::thread autosave ([&]
        {
            autosaveThread = (long) syscall (SYS_gettid);

            while (! stop.load())
            {
                std::vector<std::uint8_t> saved;
                std::string saveError;

                if (plugin->getState (saved, saveError))
                    ++saves;
            }
        });

        EXPECT_TRUE (plugin->setState (chain, error)) << error;
        playBlocks (*plugin);
        EXPECT_TRUE (plugin->setState (chain, error)) << error;

        // The hosted plug-in is saved from the autosave at least once before the host stops it.
        for (const auto savesBefore = saves.load(); saves.load() < savesBefore + 2;)
            std::this_thread::yield();

        stop = true;
        autosave.join();
    }

    const std::set<std::string> hostThreads { hostThread, std::to_string (autosaveThread.load()) };
    const auto seen = calls.threads();
    EXPECT_TRUE (calls.contains ("getState")) << "the autosave never saved the hosted plug-in";
    EXPECT_TRUE (std::includes (hostThreads.begin(), hostThreads.end(), seen.begin(), seen.end())) << calls.describe();
}

// What a DAW's audio thread runs: Velmarin's wrapper, the chain and the two hosted plug-ins.
TEST (PluginProcess, AFilledChainProcessesWithoutAllocating)
{
    std::string error;
    auto plugin = openExampleChain (error);
    ASSERT_NE (plugin, nullptr) << error;

    std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    EventList chord (8), none (1);

    for (auto pitch : { 60, 64, 67 })
        chord.addNoteOn (0, 0, (int16) pitch, 0.8f);

    // The first blocks may set up what the plug-ins create lazily.
    ASSERT_EQ (plugin->process (inputs, 2, outputs, 2, blockSize, &chord), kResultOk);

    for (int block = 0; block < 16; ++block)
        plugin->process (inputs, 2, outputs, 2, blockSize, &none);

    float loudest = 0.0f;
    const AllocationCounter allocations;

    for (int block = 0; block < 400; ++block)
    {
        ASSERT_EQ (plugin->process (inputs, 2, outputs, 2, blockSize, &none), kResultOk);
        loudest = std::max (loudest, std::abs (outLeft[0]) + std::abs (outLeft[blockSize / 2]));
    }

    EXPECT_EQ (allocations.getCount(), 0u);
    EXPECT_GT (loudest, 0.0f) << "the chain played nothing";
}

//==============================================================================
// The host bypasses the arpeggiator and synth chain while it holds a chord, and lets the chord go
// while the chain is bypassed or after it is back. Nothing may sound on after the host let go:
// the sound dies away, and every note the chain sent out is ended.
struct BypassCase
{
    const char* name;
    int releaseBlock;   // when the host lets go of the chord
};

class Bypass : public ::testing::TestWithParam<BypassCase> {};

TEST_P (Bypass, LeavesNoNoteSoundingAfterTheHostLetGo)
{
    constexpr int bypassOnBlock = 60, bypassOffBlock = 120, numBlocks = 600;

    std::string error;
    auto plugin = openExampleChain (error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto bypassId = findBypass (*plugin);
    ASSERT_NE (bypassId, Vst::kNoParamId);

    std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };
    EventList events (16);
    ParameterChanges changes (4, 4);

    const std::vector<int16> chord { 60, 64, 67 };
    std::map<int, int> sounding;   // pitch -> note-ons minus note-offs sent out by the chain
    int notesOnWhileBypassed = 0, notesOnAfterRelease = 0;
    std::vector<float> loudness (numBlocks);

    for (int block = 0; block < numBlocks; ++block)
    {
        events.clear();
        changes.clear();

        for (auto pitch : chord)
        {
            if (block == 0)
                events.addNoteOn (0, 0, pitch, 0.8f);
            else if (block == GetParam().releaseBlock)
                events.addNoteOff (10, 0, pitch, 0.0f);
        }

        if (block == bypassOnBlock || block == bypassOffBlock)
            changes.addChange (bypassId, 0, block == bypassOnBlock ? 1.0 : 0.0);

        ASSERT_EQ (plugin->process (inputs, 2, outputs, 2, blockSize, &events, &changes), kResultOk);

        auto& out = plugin->getOutputEvents();

        for (int32 i = 0; i < out.getEventCount(); ++i)
        {
            Vst::Event event {};
            ASSERT_EQ (out.getEvent (i, event), kResultOk);

            if (event.type == Vst::Event::kNoteOnEvent)
            {
                ++sounding[event.noteOn.pitch];
                notesOnWhileBypassed += block > bypassOnBlock && block < bypassOffBlock ? 1 : 0;
                notesOnAfterRelease += block > GetParam().releaseBlock ? 1 : 0;
            }
            else if (event.type == Vst::Event::kNoteOffEvent)
            {
                // The host's own note-offs pass through while the chain is bypassed, also for keys
                // whose notes the chain has already ended; ending nothing, they count for nothing.
                sounding[event.noteOff.pitch] = std::max (0, sounding[event.noteOff.pitch] - 1);
            }
        }

        for (int32 i = 0; i < blockSize; ++i)
            loudness[(size_t) block] = std::max ({ loudness[(size_t) block], std::abs (outLeft[(size_t) i]), std::abs (outRight[(size_t) i]) });
    }

    EXPECT_GT (*std::max_element (loudness.begin(), loudness.begin() + bypassOnBlock), 0.01f) << "the chain played nothing";
    EXPECT_EQ (notesOnWhileBypassed, 0);
    EXPECT_EQ (notesOnAfterRelease, 0);

    for (const auto& [pitch, count] : sounding)
        EXPECT_EQ (count, 0) << "note " << pitch << " left on at the MIDI output";

    // A second after the host let go, well past the synth's release, it is silent.
    const auto quietFrom = std::max (GetParam().releaseBlock, bypassOffBlock) + 48000 / blockSize;
    ASSERT_LT (quietFrom, numBlocks);
    EXPECT_LT (*std::max_element (loudness.begin() + quietFrom, loudness.end()), 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Releases, Bypass, ::testing::Values (
    BypassCase { "whileBypassed", 90 },
    BypassCase { "afterBypass", 150 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The host moves a controller before or while it bypasses the example chain (in its VST 2 builds,
// which take controllers as MIDI), plays a note while the chain is bypassed and another once it
// is back. While bypassed the host's MIDI comes out as it went in; once back, the chain plays as
// the host's controllers are now, and no pedal is left down at the MIDI output.
struct HostController
{
    int block;
    uint8 controller;   // a MIDI controller number, or Vst::kPitchBend
    int8 value, value2;
};

struct BypassedControllersCase
{
    const char* name;
    std::vector<HostController> controllers;
    int pedalUpBlock;   // when the host's sustain pedal is finally up; 0 if the note is not held by it
};

class BypassedControllers : public ::testing::TestWithParam<BypassedControllersCase>
{
protected:
    static constexpr int bypassOnBlock = 40, bypassOffBlock = 80, noteOnBlock = 100, noteOffBlock = 110, numBlocks = 1000;
    static constexpr int blocksPerSecond = 48000 / blockSize;

    struct Run
    {
        std::vector<float> left;             // the left channel, every block one after the other
        std::vector<float> loudness;         // per block
        std::vector<std::vector<Vst::Event>> sent, received;   // the host's events and the MIDI output's, per block
    };

    static Run run (const std::vector<HostController>& controllers)
    {
        Run result;
        std::string error;
        auto plugin = openExampleChain (error, exampleVst2Plugin);

        if (plugin == nullptr)
        {
            ADD_FAILURE() << error;
            return result;
        }

        const auto bypassId = findBypass (*plugin);
        EXPECT_NE (bypassId, Vst::kNoParamId);

        std::vector<float> left (blockSize), right (blockSize);
        float* outputs[] = { left.data(), right.data() };
        EventList events (16);
        ParameterChanges changes (4, 4);

        for (int block = 0; block < numBlocks; ++block)
        {
            events.clear();
            changes.clear();

            // One note before the bypass, one while bypassed and one after it.
            using Note = std::tuple<int, int, int>;   // on, off, key

            for (const auto& [on, off, pitch] : { Note { 0, 10, 69 }, Note { 50, 55, 72 }, Note { noteOnBlock, noteOffBlock, 69 } })
            {
                if (block == on)
                    events.addNoteOn (3, 0, (int16) pitch, 0.8f);
                else if (block == off)
                    events.addNoteOff (5, 0, (int16) pitch, 0.0f);
            }

            for (const auto& moved : controllers)
            {
                if (moved.block != block)
                    continue;

                Vst::Event event {};
                event.type = Vst::Event::kLegacyMIDICCOutEvent;
                event.sampleOffset = 1;
                event.midiCCOut.controlNumber = moved.controller;
                event.midiCCOut.value = moved.value;
                event.midiCCOut.value2 = moved.value2;
                events.addEvent (event);
            }

            if (block == bypassOnBlock || block == bypassOffBlock)
                changes.addChange (bypassId, 0, block == bypassOnBlock ? 1.0 : 0.0);

            if (plugin->process (nullptr, 0, outputs, 2, blockSize, &events, &changes) != kResultOk)
            {
                ADD_FAILURE() << "process failed in block " << block;
                return result;
            }

            result.sent.push_back (listed (events));
            result.received.push_back (listed (plugin->getOutputEvents()));
            result.left.insert (result.left.end(), left.begin(), left.end());

            float loudest = 0.0f;

            for (int32 i = 0; i < blockSize; ++i)
                loudest = std::max ({ loudest, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });

            result.loudness.push_back (loudest);
        }

        return result;
    }

    static std::vector<Vst::Event> listed (Vst::IEventList& list)
    {
        std::vector<Vst::Event> events;

        for (int32 i = 0; i < list.getEventCount(); ++i)
        {
            Vst::Event event {};

            if (list.getEvent (i, event) == kResultOk)
                events.push_back (event);
        }

        return events;
    }

    // What an event says, whichever way it went: kind, time, and key or controller with its values.
    static std::tuple<uint16, int32, int, int, int> meaningOf (const Vst::Event& event)
    {
        switch (event.type)
        {
            case Vst::Event::kNoteOnEvent:          return { event.type, event.sampleOffset, event.noteOn.pitch, 0, 0 };
            case Vst::Event::kNoteOffEvent:         return { event.type, event.sampleOffset, event.noteOff.pitch, 0, 0 };
            case Vst::Event::kLegacyMIDICCOutEvent: return { event.type, event.sampleOffset, event.midiCCOut.controlNumber,
                                                             event.midiCCOut.value, event.midiCCOut.value2 };
            default:                                return { event.type, event.sampleOffset, 0, 0, 0 };
        }
    }

    // The period, in samples, of the pitch of a stretch of sound: the shortest lag at which it
    // comes close to repeating itself as well as it does at its best.
    static int periodOf (const float* sound, int length)
    {
        constexpr int shortest = 20, longest = 400;
        std::vector<double> likeness (longest + 1, 0.0);

        for (int lag = shortest; lag <= longest; ++lag)
            for (int i = 0; i + longest < length; ++i)
                likeness[(size_t) lag] += (double) sound[i] * (double) sound[i + lag];

        const auto best = *std::max_element (likeness.begin(), likeness.end());

        for (int lag = shortest + 1; lag < longest; ++lag)
            if (likeness[(size_t) lag] >= 0.9 * best && likeness[(size_t) lag] >= likeness[(size_t) lag + 1])
                return lag;

        return 0;
    }

    static int periodAfterTheBypass (const Run& played)
    {
        const auto start = (size_t) (noteOnBlock + 1) * blockSize;
        const auto length = (noteOffBlock - noteOnBlock - 1) * blockSize;
        return played.left.size() >= start + (size_t) length ? periodOf (played.left.data() + start, length) : 0;
    }
};

TEST_P (BypassedControllers, AreHeardOnceTheChainIsBack)
{
    const auto played = run (GetParam().controllers);
    ASSERT_EQ (played.loudness.size(), (size_t) numBlocks);

    EXPECT_GT (*std::max_element (played.loudness.begin(), played.loudness.begin() + bypassOnBlock), 0.01f) << "the chain played nothing";

    // While bypassed, what the host sends comes out as it is.
    for (int block = bypassOnBlock + 1; block < bypassOffBlock; ++block)
    {
        std::vector<std::tuple<uint16, int32, int, int, int>> sent, received;

        for (const auto& event : played.sent[(size_t) block])
            sent.push_back (meaningOf (event));

        for (const auto& event : played.received[(size_t) block])
            received.push_back (meaningOf (event));

        EXPECT_EQ (received, sent) << "block " << block;
    }

    // The note after the bypass sounds at the pitch it has when the host never bent it.
    const auto period = periodAfterTheBypass (played);
    const auto unbentPeriod = periodAfterTheBypass (run ({}));
    ASSERT_GT (unbentPeriod, 0) << "the note after the bypass has no pitch";
    EXPECT_NEAR (period, unbentPeriod, unbentPeriod * 0.03) << "semitones off: " << 12.0 * std::log2 ((double) unbentPeriod / period);

    // A pedal the host holds keeps the note sounding after its key is up; once nothing holds it,
    // it dies away within a second.
    if (GetParam().pedalUpBlock > 0)
    {
        const auto held = played.loudness.begin() + noteOffBlock + blocksPerSecond;
        EXPECT_GT (*std::min_element (held, played.loudness.begin() + GetParam().pedalUpBlock), 0.01f) << "the pedal does not hold the note";
    }

    const auto quietFrom = std::max (noteOffBlock, GetParam().pedalUpBlock) + blocksPerSecond;
    EXPECT_LT (*std::max_element (played.loudness.begin() + quietFrom, played.loudness.end()), 1.0e-4f);

    // At the MIDI output every note ends and the sustain pedal is up at the end.
    std::map<int, int> sounding;
    int pedal = 0;

    for (const auto& block : played.received)
    {
        for (const auto& event : block)
        {
            if (event.type == Vst::Event::kNoteOnEvent)
                ++sounding[event.noteOn.pitch];
            else if (event.type == Vst::Event::kNoteOffEvent)
                sounding[event.noteOff.pitch] = std::max (0, sounding[event.noteOff.pitch] - 1);
            else if (event.type == Vst::Event::kLegacyMIDICCOutEvent && event.midiCCOut.controlNumber == 64)
                pedal = event.midiCCOut.value;
        }
    }

    for (const auto& [pitch, count] : sounding)
        EXPECT_EQ (count, 0) << "note " << pitch << " left on at the MIDI output";

    EXPECT_LT (pedal, 64) << "the sustain pedal is left down at the MIDI output";
}

INSTANTIATE_TEST_SUITE_P (Controllers, BypassedControllers, ::testing::Values (
    BypassedControllersCase { "bendCentredWhileBypassed", { { 0, Vst::kPitchBend, 127, 127 }, { 60, Vst::kPitchBend, 0, 64 } }, 0 },
    BypassedControllersCase { "pedalReleasedWhileBypassed", { { 0, 64, 127, 0 }, { 60, 64, 0, 0 } }, 0 },
    BypassedControllersCase { "pedalPressedWhileBypassed", { { 60, 64, 127, 0 }, { 600, 64, 0, 0 } }, 600 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Velmarin adds nothing to what its plug-ins play: the example chain through the bundle renders
// the same samples and sends the same MIDI as the same two plug-ins hosted directly, the
// arpeggiator's output events handed to the synth.
TEST (PluginProcess, TheChainPlaysExactlyWhatItsPluginsPlayHostedDirectly)
{
    std::string error;
    auto velmarin = openExampleChain (error);
    ASSERT_NE (velmarin, nullptr) << error;
    auto arpeggiator = openPrepared (examplePlugin ("ExampleArpeggiator"), error);
    ASSERT_NE (arpeggiator, nullptr) << error;
    auto synth = openPrepared (examplePlugin ("ExampleSynth"), error);
    ASSERT_NE (synth, nullptr) << error;

    std::vector<float> chainLeft (blockSize), chainRight (blockSize), directLeft (blockSize), directRight (blockSize);
    float* chainOutputs[] = { chainLeft.data(), chainRight.data() };
    float* directOutputs[] = { directLeft.data(), directRight.data() };
    EventList chord (8), release (8), none (1);

    for (auto pitch : { 60, 64, 67 })
    {
        chord.addNoteOn (3, 0, (int16) pitch, 0.8f);
        release.addNoteOff (7, 0, (int16) pitch, 0.0f);
    }

    const auto eventsOf = [] (Vst::IEventList& list)
    {
        std::vector<std::tuple<uint16, int32, int16>> events;

        for (int32 i = 0; i < list.getEventCount(); ++i)
        {
            Vst::Event event {};

            if (list.getEvent (i, event) == kResultOk)
                events.emplace_back (event.type, event.sampleOffset, event.type == Vst::Event::kNoteOnEvent ? event.noteOn.pitch : event.noteOff.pitch);
        }

        return events;
    };

    float loudest = 0.0f;
    int eventsSent = 0;

    for (int block = 0; block < 600; ++block)
    {
        auto* events = block == 0 ? &chord : (block == 400 ? &release : &none);
        ASSERT_EQ (velmarin->process (nullptr, 0, chainOutputs, 2, blockSize, events), kResultOk);
        ASSERT_EQ (arpeggiator->process (nullptr, 0, directOutputs, 2, blockSize, events), kResultOk);
        ASSERT_EQ (synth->process (nullptr, 0, directOutputs, 2, blockSize, &arpeggiator->getOutputEvents()), kResultOk);

        ASSERT_EQ (chainLeft, directLeft) << "block " << block;
        ASSERT_EQ (chainRight, directRight) << "block " << block;
        const auto sent = eventsOf (velmarin->getOutputEvents());
        ASSERT_EQ (sent, eventsOf (arpeggiator->getOutputEvents())) << "block " << block;

        eventsSent += (int) sent.size();
        loudest = std::max (loudest, std::abs (chainLeft[0]) + std::abs (chainLeft[blockSize / 2]));
    }

    EXPECT_GT (eventsSent, 10) << "the arpeggiator played too little to compare";
    EXPECT_GT (loudest, 0.0f) << "the chain played nothing";
}

} // namespace velmarin::test
