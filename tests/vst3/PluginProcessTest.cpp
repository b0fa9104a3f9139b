#include "ChainBlock.h"
#include "EventList.h"
#include "ParameterChanges.h"
#include "Vst3Module.h"
#include "Vst3Plugin.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <tuple>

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

    /** The built bundle holding the example arpeggiator and synth, as a project reopens it. */
    std::unique_ptr<Vst3Plugin> openExampleChain (std::string& error)
    {
        auto plugin = openPrepared (VELMARIN_BUNDLE, error);

        if (plugin != nullptr
            && ! plugin->setState (frame ("<ChainState ChainViewMode=\"0\" MidiFile=\"" + examplePlugin ("ExampleArpeggiator")
                                          + "\" SynthFile=\"" + examplePlugin ("ExampleSynth") + "\"/>"),
                                   error))
            plugin.reset();

        return plugin;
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
    const auto log = std::filesystem::temp_directory_path() / ("velmarin-calls-" + std::to_string (getpid()) + ".log");
    std::filesystem::remove (log);
    const ScopedEnvironmentVariable logName ("VELMARIN_FIXTURE_CALL_LOG", log.string());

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

    // This process's lines only: the check's child process writes its own.
    std::map<std::string, std::string> terminations;
    std::ifstream lines (log);
    std::string line;

    while (std::getline (lines, line))
    {
        std::istringstream words (line);
        std::string process, thread, object, call, references;
        words >> process >> thread >> object >> call >> references;

        if (process == std::to_string (getpid()) && call == "terminate")
            terminations[object] = references;
    }

    std::filesystem::remove (log);
    EXPECT_EQ (terminations["component"], "references=1");
    EXPECT_EQ (terminations["controller"], "references=1");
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

    Vst::ParamID bypassId = Vst::kNoParamId;

    for (int32 i = 0; i < plugin->getParameterCount(); ++i)
    {
        Vst3Plugin::ParameterInfo info;

        if (plugin->getParameterInfo (i, info) && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            bypassId = info.id;
    }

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
                --sounding[event.noteOff.pitch];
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
