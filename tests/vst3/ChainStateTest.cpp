#include "ChainBlock.h"
#include "ComponentHandler.h"
#include "EventList.h"
#include "HostApplication.h"
#include "ParameterChanges.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BadPluginFiles.h"
#include "tests/support/BlockRunSince.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/SlotsSetting.h"
#include "Vst3Module.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <set>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

namespace velmarin::test
{

namespace
{
    using namespace velmarin::host;
    using namespace Steinberg;

    std::string vst3 (const std::string& name)   { return std::string (VELMARIN_PLUGINS_DIR) + "/vst3/" + name + ".vst3"; }

    std::string chainDocument (const std::string& midiPath, const std::string& synthPath, const std::string& extra = {})
    {
        return "<ChainState ChainViewMode=\"2\" MidiFile=\"" + midiPath + "\" SynthFile=\"" + synthPath + "\" " + extra + "/>";
    }

    std::string attribute (const std::string& document, const std::string& name)
    {
        const auto key = " " + name + "=\"";
        const auto start = document.find (key);

        if (start == std::string::npos)
            return "(missing)";

        const auto valueStart = start + key.size();
        return document.substr (valueStart, document.find ('"', valueStart) - valueStart);
    }

    // The plug-in client's identifier for a parameter, derived from its identifier text.
    Vst::ParamID paramIdFor (const std::string& identifier)
    {
        std::int32_t hash = 0;

        for (unsigned char c : identifier)
            hash = (std::int32_t) (31u * (std::uint32_t) hash + c);

        return (Vst::ParamID) hash & 0x7fffffffu;
    }

    // The plug-in's own base64 variant: "<byte count>." then six bits per character, lowest first.
    std::vector<std::uint8_t> decodeState (const std::string& text)
    {
        static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        const auto dot = text.find ('.');
        std::vector<std::uint8_t> bytes ((size_t) std::stoul (text.substr (0, dot)));
        size_t bit = 0;

        for (auto c : text.substr (dot + 1))
        {
            const auto value = table.find (c);

            for (size_t i = 0; i < 6; ++i, ++bit)
                if ((value >> i) & 1u && bit / 8 < bytes.size())
                    bytes[bit / 8] |= (std::uint8_t) (1u << (bit % 8));
        }

        return bytes;
    }

    // A hosted VST3 plug-in's state, as the hosting layer keeps it: a framed document that holds
    // the component's own state in the same base64 variant. The fixtures' own state is their
    // parameter values as little-endian floats, in order (their client may add a trailer).
    std::vector<float> fixtureValues (const std::string& encodedState, size_t numParameters)
    {
        const auto hostingDocument = documentOf (decodeState (encodedState));
        const auto start = hostingDocument.find ("<IComponent>");
        const auto end = hostingDocument.find ("</IComponent>");

        if (start == std::string::npos || end == std::string::npos)
            return {};

        const auto bytes = decodeState (hostingDocument.substr (start + 12, end - start - 12));
        std::vector<float> values (std::min (numParameters, bytes.size() / sizeof (float)));
        std::memcpy (values.data(), bytes.data(), values.size() * sizeof (float));
        return values;
    }

    // Answers every restart that renames parameters as Ardour does: by writing each value back
    // from inside restartComponent, here the value valueToWrite makes of the one it reads.
    void writeValuesBackOnRestart (Vst3Plugin& plugin, std::atomic<int>& valuesWritten, double (*valueToWrite) (double))
    {
        auto* controller = plugin.getController();

        plugin.getComponentHandler().setRestartResponse ([controller, &valuesWritten, valueToWrite] (int32 flags)
        {
            if ((flags & Vst::kParamTitlesChanged) == 0)
                return;

            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                controller->setParamNormalized (info.id, valueToWrite (controller->getParamNormalized (info.id)));
                ++valuesWritten;
            }
        });
    }

    struct Instance
    {
        std::unique_ptr<Vst3Plugin> plugin;

        /** Velmarin in a host that calls itself hostName; by default velmarin-host's name. */
        static Instance open (const std::string& hostName = "Velmarin Host")
        {
            std::string error;
            std::shared_ptr<Vst3Module> module = Vst3Module::load (VELMARIN_BUNDLE, error);
            EXPECT_NE (module, nullptr) << error;
            Instance result;
            const auto application = HostApplication::create (hostName);
            result.plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error,
                                                IPtr<FUnknown> (static_cast<Vst::IHostApplication*> (application.get())));
            EXPECT_NE (result.plugin, nullptr) << error;
            EXPECT_TRUE (result.plugin->prepare (48000.0, 256, error)) << error;
            return result;
        }

        bool setState (const std::vector<std::uint8_t>& block)
        {
            std::string error;
            return plugin->setState (block, error);
        }

        std::vector<std::uint8_t> getState()
        {
            std::string error;
            std::vector<std::uint8_t> block;
            EXPECT_TRUE (plugin->getState (block, error)) << error;
            return block;
        }

        std::vector<Vst3Plugin::ParameterInfo> parameters() const
        {
            std::vector<Vst3Plugin::ParameterInfo> result (plugin->getParameterCount());

            for (int32 i = 0; i < plugin->getParameterCount(); ++i)
                plugin->getParameterInfo (i, result[(size_t) i]);

            return result;
        }

        bool sawRestart (int32 flags) const
        {
            // The client's restart request may be delivered from its own message thread.
            for (int attempt = 0; attempt < 200; ++attempt)
            {
                const auto restarts = plugin->getComponentHandler().getRestartFlags();

                if (std::find (restarts.begin(), restarts.end(), flags) != restarts.end())
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            return false;
        }
    };
}

TEST (ChainState, RestoringBothPluginsPublishesTheFixedBlocks)
{
    auto host = Instance::open();
    ASSERT_NE (host.plugin, nullptr);
    EXPECT_EQ (host.plugin->getParameterCount(), 0);

    const auto document = chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters"),
                                         "midi_plugin_max_params=\"26\" SynthCapacity=\"46\"");
    ASSERT_TRUE (host.setState (frame (document)));
    EXPECT_TRUE (host.sawRestart (28));

    // The client's table holds 79 entries (78 and its bypass); the controller shows entries 1 to 78.
    const auto parameters = host.parameters();
    ASSERT_EQ (parameters.size(), 78u);

    const auto titleAt = [&] (int position) { return parameters[(size_t) position - 1].title; };
    const auto idAt = [&] (int position) { return parameters[(size_t) position - 1].id; };

    EXPECT_EQ (titleAt (1), "MIDI: Midi Ten Parameters");
    EXPECT_EQ (idAt (2), paramIdFor ("-p1-"));

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (idAt (3 + i), paramIdFor (std::to_string (3 + i))) << "adopted parameters take their position as identifier";
        EXPECT_EQ (titleAt (3 + i), "Parameter " + std::to_string (i + 1));
    }

    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ (idAt (13 + j), paramIdFor ("MidiSpare" + std::to_string (j)));
        EXPECT_EQ (idAt (62 + j), paramIdFor ("SynthSpare" + std::to_string (j)));
    }

    EXPECT_EQ (idAt (29), paramIdFor ("SynthHeaderA"));
    EXPECT_EQ (titleAt (30), "Synth: Synth Thirty Parameters");
    EXPECT_EQ (idAt (31), paramIdFor ("SynthHeaderC"));

    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (idAt (32 + i), paramIdFor (std::to_string (32 + i)));

    EXPECT_TRUE ((parameters.back().flags & Vst::ParameterInfo::kIsBypass) != 0) << "the client's bypass comes last";

    std::set<Vst::ParamID> distinct;

    for (const auto& p : parameters)
        distinct.insert (p.id);

    EXPECT_EQ (distinct.size(), parameters.size());
}

// Automation reaches the hosted plug-in through the published position; a header or a spare
// is a place holder and moves nothing.
TEST (ChainState, PublishedParametersDriveTheHostedPlugins)
{
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (frame (chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters"),
                                                      "midi_plugin_max_params=\"26\" SynthCapacity=\"46\""))));
    ASSERT_EQ (host.plugin->getParameterCount(), 78);

    const auto before = documentOf (host.getState());
    const auto midiBefore = fixtureValues (attribute (before, "MidiData"), 10);
    const auto synthBefore = fixtureValues (attribute (before, "SynthData"), 30);
    ASSERT_EQ (midiBefore.size(), 10u);
    ASSERT_EQ (synthBefore.size(), 30u);

    ParameterChanges changes (8, 4);
    changes.addChange (paramIdFor ("7"), 0, 0.25);                  // the MIDI plug-in's parameter 4
    changes.addChange (paramIdFor ("40"), 0, 0.75);                 // the synth's parameter 8
    changes.addChange (paramIdFor ("MidiSpare0"), 0, 0.0);
    changes.addChange (paramIdFor ("SynthHeaderC"), 0, 0.0);

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };
    ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, nullptr, &changes), kResultOk);

    const auto after = documentOf (host.getState());
    auto midiExpected = midiBefore;
    auto synthExpected = synthBefore;
    midiExpected[4] = 0.25f;
    synthExpected[8] = 0.75f;

    EXPECT_EQ (fixtureValues (attribute (after, "MidiData"), 10), midiExpected);
    EXPECT_EQ (fixtureValues (attribute (after, "SynthData"), 30), synthExpected);
}

// A knob moved in a hosted plug-in's own editor reaches the host as a change of the published
// parameter at its position: the MIDI fixture's parameter 4 arrives as position 7.
TEST (ChainState, HostedChangesReachTheHostAtTheirPosition)
{
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (frame (chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters"),
                                                      "midi_plugin_max_params=\"26\" SynthCapacity=\"46\""))));

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };

    // The fixtures move parameter n, as their editor would, when they receive a note at pitch 100 + n.
    EventList events (4);
    events.addNoteOn (0, 0, 104, 0.5f);

    std::vector<std::pair<Vst::ParamID, double>> reported;
    const auto arrivedAt = [&reported] (const std::string& identifier)
    {
        return std::find_if (reported.begin(), reported.end(), [&] (const auto& change) { return change.first == paramIdFor (identifier); });
    };

    for (int block = 0; block < 300 && arrivedAt ("7") == reported.end(); ++block)
    {
        ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, block == 0 ? &events : nullptr), kResultOk);
        auto& changes = host.plugin->getOutputParameterChanges();

        for (int32 i = 0; i < changes.getParameterCount(); ++i)
        {
            auto* queue = changes.getParameterData (i);
            Vst::ParamValue value = 0;
            int32 offset = 0;

            if (queue != nullptr && queue->getPoint (queue->getPointCount() - 1, offset, value) == kResultOk)
                reported.emplace_back (queue->getParameterId(), value);
        }

        for (const auto& edit : host.plugin->getComponentHandler().getEditRecords())
            if (edit.kind == ComponentHandler::EditKind::performEdit)
                reported.emplace_back (edit.paramId, edit.value);

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    const auto atPosition7 = arrivedAt ("7");
    ASSERT_NE (atPosition7, reported.end()) << "the MIDI plug-in's parameter 4 must reach the host as position 7";
    EXPECT_NEAR (atPosition7->second, 64.0 / 127.0, 0.01);
    EXPECT_EQ (arrivedAt ("4"), reported.end()) << "nothing may arrive at the plug-in's own index";
}

TEST (ChainState, SaveFixesCapacitiesAndAFreshInstanceRebuildsTheSameList)
{
    auto first = Instance::open();
    ASSERT_TRUE (first.setState (frame (chainDocument (vst3 ("ExampleArpeggiator"), vst3 ("ExampleSynth")))));

    // Without capacities only the headers are published; the first save fixes them.
    EXPECT_EQ (first.plugin->getParameterCount(), 3 + 3 - 1 + 1);

    const auto saved = first.getState();
    const auto document = documentOf (saved);
    ASSERT_FALSE (document.empty());
    EXPECT_EQ (attribute (document, "ChainViewMode"), "2");
    EXPECT_EQ (attribute (document, "MidiFile"), vst3 ("ExampleArpeggiator"));
    EXPECT_EQ (attribute (document, "SynthFile"), vst3 ("ExampleSynth"));
    const auto midiCapacity = std::stoi (attribute (document, "midi_plugin_max_params"));
    const auto synthCapacity = std::stoi (attribute (document, "SynthCapacity"));
    EXPECT_GE (midiCapacity, 16 + 10);
    EXPECT_GE (synthCapacity, 16 + 10);

    auto second = Instance::open();
    ASSERT_TRUE (second.setState (saved));
    EXPECT_TRUE (second.sawRestart (28));
    EXPECT_EQ (second.plugin->getParameterCount(), 3 + midiCapacity + 3 + synthCapacity - 1 + 1);

    // A second restore changes nothing of the list, whatever it names.
    const auto before = second.parameters();
    ASSERT_TRUE (second.setState (frame (chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters"),
                                                        "midi_plugin_max_params=\"99\" SynthCapacity=\"5\""))));
    const auto after = second.parameters();
    ASSERT_EQ (after.size(), before.size());

    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i].id, before[i].id);

    // ...and the capacities it was built with stay, so the next load builds it again.
    const auto resaved = documentOf (second.getState());
    EXPECT_EQ (std::stoi (attribute (resaved, "midi_plugin_max_params")), midiCapacity);
    EXPECT_EQ (std::stoi (attribute (resaved, "SynthCapacity")), synthCapacity);
}

TEST (ChainState, AMissingPluginStaysInTheProject)
{
    auto host = Instance::open();
    const auto document = chainDocument (vst3 ("ExampleArpeggiator"), "/nowhere/Gone.vst3",
                                         "MidiData=\"0.\" SynthData=\"3.AAAA\" midi_plugin_max_params=\"26\" SynthCapacity=\"40\"");
    ASSERT_TRUE (host.setState (frame (document)));
    EXPECT_EQ (host.plugin->getParameterCount(), 0) << "nothing is published while a plug-in is missing";

    const auto saved = documentOf (host.getState());
    EXPECT_EQ (attribute (saved, "SynthFile"), "/nowhere/Gone.vst3");
    EXPECT_EQ (attribute (saved, "SynthData"), "3.AAAA");
    EXPECT_EQ (attribute (saved, "SynthCapacity"), "40");
    EXPECT_EQ (attribute (saved, "MidiFile"), vst3 ("ExampleArpeggiator"));
}

class BadPluginFiles : public ::testing::TestWithParam<BadPluginFile> {};

// A project whose synth crashes, hangs or ends the process while it is opened reopens in the
// host, which goes on processing; the project keeps the plug-in, its state and its block size.
TEST_P (BadPluginFiles, LeaveTheHostRunningAndThePluginInTheProject)
{
    // Removed only once the instance is gone: until then it may still write to the cache in it.
    struct Folder
    {
        ~Folder()   { std::error_code ignored; std::filesystem::remove_all (path, ignored); }
        std::filesystem::path path;
    };

    const Folder folder { std::filesystem::path (::testing::TempDir()) / ("bad-plugin-" + std::to_string (getpid())) };
    std::filesystem::create_directories (folder.path);
    // A cache of its own, so that the checker itself gives every verdict.
    const ScopedEnvironmentVariable cache ("XDG_CACHE_HOME", folder.path.string());
    const auto path = GetParam().makePath (folder.path);

    auto host = Instance::open();
    const auto document = chainDocument (vst3 ("ExampleArpeggiator"), path,
                                         "MidiData=\"0.\" SynthData=\"3.AAAA\" midi_plugin_max_params=\"26\" SynthCapacity=\"40\"");
    ASSERT_TRUE (host.setState (frame (document)));

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };
    EXPECT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, nullptr), kResultOk);

    const auto saved = documentOf (host.getState());
    EXPECT_EQ (attribute (saved, "SynthFile"), path);
    EXPECT_EQ (attribute (saved, "SynthData"), "3.AAAA");
    EXPECT_EQ (attribute (saved, "SynthCapacity"), "40");
    EXPECT_EQ (attribute (saved, "MidiFile"), vst3 ("ExampleArpeggiator"));
}

INSTANTIATE_TEST_SUITE_P (Rows, BadPluginFiles, ::testing::ValuesIn (badPluginFiles()),
                          [] (const auto& info) { return std::string (info.param.name); });

// Opening a project creates its synth once in the host's process.
TEST (ChainState, RestoreCreatesTheSynthOnce)
{
    const auto log = std::filesystem::path (::testing::TempDir()) / ("creations-" + std::to_string (getpid()) + ".txt");
    std::filesystem::remove (log);
    ASSERT_EQ (setenv ("VELMARIN_FIXTURE_CREATION_LOG", log.c_str(), 1), 0);

    for (const auto* synth : { "/vst3/CountsCreations.vst3", "/vst/CountsCreations.so" })
    {
        auto host = Instance::open();
        ASSERT_TRUE (host.setState (frame (chainDocument (vst3 ("ExampleArpeggiator"), std::string (VELMARIN_PLUGINS_DIR) + synth))));
        EXPECT_NE (attribute (documentOf (host.getState()), "SynthCapacity"), "(missing)") << synth << " loaded";
    }

    unsetenv ("VELMARIN_FIXTURE_CREATION_LOG");
    std::ifstream lines (log);
    int creationsHere = 0;

    for (std::string line; std::getline (lines, line);)
        creationsHere += line == std::to_string (getpid()) ? 1 : 0;

    EXPECT_EQ (creationsHere, 2) << "one for each format";
    std::filesystem::remove (log);
}

// Hosts may keep processing while they restore a project: the first restore loads VST 2
// plug-ins, publishes the parameters and rebuilds the client's tables under the audio thread's
// feet; the sanitizer builds show that nothing races or is freed too early.
TEST (ChainState, RestoreWhileProcessingIsClean)
{
    auto host = Instance::open();
    ASSERT_NE (host.plugin, nullptr);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        std::vector<float> left (256), right (256);
        const float* inputs[] = { left.data(), right.data() };
        float* outputs[] = { left.data(), right.data() };
        EventList events (8);
        events.addNoteOn (0, 0, 60, 0.8f);

        while (running)
        {
            host.plugin->process (inputs, 2, outputs, 2, 256, &events);
            ++blocks;
        }
    });

    const auto vst2 = [] (const std::string& name) { return std::string (VELMARIN_PLUGINS_DIR) + "/vst/" + name + ".so"; };
    const auto document = frame (chainDocument (vst2 ("ExampleArpeggiator"), vst2 ("ExampleSynth"),
                                                "midi_plugin_max_params=\"26\" SynthCapacity=\"31\""));

    auto seen = 0;

    for (int round = 0; round < 5; ++round)
    {
        EXPECT_TRUE (blockRunSince (blocks, seen)) << "round " << round;
        seen = blocks.load();
        EXPECT_TRUE (host.setState (document));
    }

    const auto savedWhileRunning = host.getState();

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (host.plugin->getParameterCount(), 3 + 26 + 3 + 31 - 1 + 1);
    EXPECT_EQ (attribute (documentOf (savedWhileRunning), "SynthFile"), vst2 ("ExampleSynth"));
}

// A host's window reads the parameter list on its own thread while the project's state arrives
// on another, which fills the list: every read sees the list before it or whole entries of it.
TEST (ChainState, HostReadsTheListWhileARestoreFillsIt)
{
    const auto document = frame (chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters"),
                                                "midi_plugin_max_params=\"26\" SynthCapacity=\"46\""));

    for (int round = 0; round < 20; ++round)
    {
        auto host = Instance::open();
        ASSERT_NE (host.plugin, nullptr);
        auto* controller = host.plugin->getController();
        std::atomic<bool> restored { false };
        int reads = 0, badEntries = 0;

        std::thread window ([&]
        {
            do
            {
                const auto count = controller->getParameterCount();
                badEntries += count != 0 && count != 78 ? 1 : 0;

                for (int32 i = 0; i < count; ++i)
                {
                    Vst::ParameterInfo info {};

                    if (controller->getParameterInfo (i, info) != kResultOk || info.id == Vst::kNoParamId || info.title[0] == 0)
                        ++badEntries;
                }

                ++reads;
            }
            while (! restored);
        });

        EXPECT_TRUE (host.setState (document));
        restored = true;
        window.join();

        EXPECT_EQ (badEntries, 0) << "round " << round;
        EXPECT_GT (reads, 0);
        EXPECT_EQ (host.plugin->getParameterCount(), 78);
    }
}

// The same, for the calls that name a parameter by its ID: values, conversions and texts.
TEST (ChainState, HostReadsValuesWhileARestoreFillsTheList)
{
    const auto document = frame (chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters"),
                                                "midi_plugin_max_params=\"26\" SynthCapacity=\"46\""));

    for (int round = 0; round < 20; ++round)
    {
        auto host = Instance::open();
        ASSERT_NE (host.plugin, nullptr);
        auto* controller = host.plugin->getController();
        std::atomic<bool> restored { false };
        int reads = 0, badValues = 0;

        std::thread window ([&]
        {
            do
            {
                for (int32 i = 0; i < controller->getParameterCount(); ++i)
                {
                    Vst::ParameterInfo info {};

                    if (controller->getParameterInfo (i, info) != kResultOk)
                        continue;

                    const auto value = controller->getParamNormalized (info.id);
                    const auto plain = controller->normalizedParamToPlain (info.id, value);
                    Vst::String128 text {};

                    badValues += value < 0.0 || value > 1.0 ? 1 : 0;
                    badValues += std::abs (controller->plainParamToNormalized (info.id, plain) - value) > 1.0e-6 ? 1 : 0;
                    badValues += controller->getParamStringByValue (info.id, value, text) != kResultOk ? 1 : 0;
                }

                ++reads;
            }
            while (! restored);
        });

        EXPECT_TRUE (host.setState (document));
        restored = true;
        window.join();

        EXPECT_EQ (badValues, 0) << "round " << round;
        EXPECT_GT (reads, 0);
    }
}

//==============================================================================
// Hosts bring a saved project to a new instance in any order the VST3 workflow allows: the
// controller may be connected before or after the component's state arrives, the state may come
// before or after the processing setup, twice, or after the controller's own copy of it. Every
// order must end with the same list, entry for entry.
enum class Step { prepare, componentState, connectController, controllerState };

struct CallOrder
{
    const char* name;
    Vst3Plugin::ControllerConnection connection;
    std::vector<Step> steps;
};

namespace
{
    const auto seventyEightParameters = [] { return frame (chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters"),
                                                                          "midi_plugin_max_params=\"26\" SynthCapacity=\"46\"")); };

    // One line per entry the controller lists, as a host reads them: index, ID, title, flags.
    std::vector<std::string> listedParameters (const Vst3Plugin& plugin)
    {
        std::vector<std::string> lines;

        for (int32 i = 0; i < plugin.getParameterCount(); ++i)
        {
            Vst3Plugin::ParameterInfo info;
            plugin.getParameterInfo (i, info);
            lines.push_back (std::to_string (i) + " " + std::to_string (info.id) + " " + info.title + " " + std::to_string (info.flags));
        }

        return lines;
    }

    std::unique_ptr<Vst3Plugin> runCallOrder (const CallOrder& order)
    {
        std::string error;
        std::shared_ptr<Vst3Module> module = Vst3Module::load (VELMARIN_BUNDLE, error);
        EXPECT_NE (module, nullptr) << error;
        auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error, {}, order.connection);
        EXPECT_NE (plugin, nullptr) << error;

        if (plugin == nullptr)
            return plugin;

        const auto block = seventyEightParameters();

        for (auto step : order.steps)
        {
            switch (step)
            {
                case Step::prepare:             EXPECT_TRUE (plugin->prepare (48000.0, 256, error)) << error; break;
                case Step::componentState:      EXPECT_TRUE (plugin->setComponentState (block, error)) << error; break;
                case Step::connectController:   plugin->connectController(); break;
                case Step::controllerState:     EXPECT_TRUE (plugin->setControllerComponentState (block, error)) << error; break;
            }
        }

        return plugin;
    }

    const CallOrder referenceOrder { "connectedPreparedRestored", Vst3Plugin::ControllerConnection::atCreation,
                                     { Step::prepare, Step::componentState, Step::controllerState } };
}

class CallOrders : public ::testing::TestWithParam<CallOrder> {};

TEST_P (CallOrders, EndWithTheReferenceList)
{
    const auto reference = runCallOrder (referenceOrder);
    ASSERT_NE (reference, nullptr);
    const auto expected = listedParameters (*reference);
    ASSERT_EQ (expected.size(), 78u);

    Vst3Plugin::ParameterInfo last;
    ASSERT_TRUE (reference->getParameterInfo (77, last));
    EXPECT_NE (last.flags & Vst::ParameterInfo::kIsBypass, 0) << "the bypass comes last";

    const auto plugin = runCallOrder (GetParam());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (listedParameters (*plugin), expected);
}

const CallOrder callOrderRows[] {
    referenceOrder,
    CallOrder { "restoredBeforeSetup", Vst3Plugin::ControllerConnection::atCreation,
                { Step::componentState, Step::controllerState, Step::prepare } },
    CallOrder { "restoredTwice", Vst3Plugin::ControllerConnection::atCreation,
                { Step::prepare, Step::componentState, Step::controllerState, Step::componentState, Step::controllerState } },
    CallOrder { "controllerStateFirst", Vst3Plugin::ControllerConnection::atCreation,
                { Step::prepare, Step::controllerState, Step::componentState } },
    CallOrder { "connectedAfterRestore", Vst3Plugin::ControllerConnection::byCaller,
                { Step::prepare, Step::componentState, Step::connectController, Step::controllerState } },
    CallOrder { "connectedAfterRestoreBeforeSetup", Vst3Plugin::ControllerConnection::byCaller,
                { Step::componentState, Step::connectController, Step::prepare, Step::controllerState } },
    CallOrder { "connectedAfterRestoreWithoutControllerState", Vst3Plugin::ControllerConnection::byCaller,
                { Step::prepare, Step::componentState, Step::connectController } },
    CallOrder { "controllerStateBeforeConnecting", Vst3Plugin::ControllerConnection::byCaller,
                { Step::componentState, Step::controllerState, Step::connectController, Step::prepare } },
    CallOrder { "restoredTwiceAroundConnecting", Vst3Plugin::ControllerConnection::byCaller,
                { Step::prepare, Step::componentState, Step::connectController, Step::componentState, Step::controllerState } },
};

INSTANTIATE_TEST_SUITE_P (Rows, CallOrders, ::testing::ValuesIn (callOrderRows), [] (const auto& info) { return std::string (info.param.name); });

// Publishing takes the list from nothing to dozens of entries, so the host is asked once to read
// titles, values and latency again. A host may answer by writing every value back from inside
// the restart (Ardour does); that must not start another one.
TEST (ChainState, PublishingAsksTheHostOnceToReadTheListAgain)
{
    auto host = Instance::open();
    auto* controller = host.plugin->getController();
    ASSERT_NE (controller, nullptr);

    std::atomic<int> valuesWrittenBack { 0 };
    writeValuesBackOnRestart (*host.plugin, valuesWrittenBack, [] (double value) { return 1.0 - value; });

    ASSERT_TRUE (host.setState (seventyEightParameters()));
    ASSERT_TRUE (host.setState (seventyEightParameters()));

    const auto restarts = host.plugin->getComponentHandler().getRestartFlags();
    const auto published = Vst::kLatencyChanged | Vst::kParamValuesChanged | Vst::kParamTitlesChanged;
    EXPECT_EQ (std::count (restarts.begin(), restarts.end(), published), 1);

    for (auto flags : restarts)
        EXPECT_TRUE (flags == published || flags == Vst::kParamValuesChanged) << "restart flags " << flags;

    EXPECT_EQ (valuesWrittenBack.load(), 78);
}

// A knob turned in a hosted plug-in while the host restores the project on another thread: the
// change is reported through the client's tables while the restore replaces them. The MIDI
// fixture is already playing (a first restore named only it), and moves its parameter 4 with a
// gesture on its own thread for every note it receives.
TEST (ChainState, HostedChangesWhileTheHostRestoresOnAnotherThread)
{
    const auto midiOnly = frame (chainDocument (vst3 ("MidiTenParameters"), "", "midi_plugin_max_params=\"26\" SynthCapacity=\"46\""));
    const auto both = seventyEightParameters();

    std::vector<float> left (64), right (64);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };
    EventList events (4);

    for (int round = 0; round < 150; ++round)
    {
        auto host = Instance::open();
        ASSERT_TRUE (host.setState (midiOnly));

        std::atomic<bool> restored { false };
        std::thread restorer ([&]
        {
            EXPECT_TRUE (host.setState (both));
            restored = true;
        });

        for (int block = 0; ! restored || block < 4; ++block)
        {
            events.clear();
            events.addNoteOn (0, 0, 104, (float) (1 + (round + block) % 126) / 127.0f);
            host.plugin->process (inputs, 2, outputs, 2, 64, &events);
        }

        restorer.join();
        ASSERT_EQ (host.plugin->getParameterCount(), 78) << "round " << round;

        // The fixture's moves run on its own message thread, from its own queue; they are let
        // through before the instance goes, as a host lets a plug-in settle before it removes it.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

//==============================================================================
// With the user's setting of automation slots, an instance publishes a fixed list from its
// creation: hosts that read the list once still reach every hosted parameter that has a slot.
namespace
{
    std::vector<Vst::ParamID> idsOf (const std::vector<Vst3Plugin::ParameterInfo>& parameters)
    {
        std::vector<Vst::ParamID> ids;

        for (const auto& p : parameters)
            ids.push_back (p.id);

        return ids;
    }
}

TEST (AutomationSlots, TheListIsCompleteAtCreationAndNeverChanges)
{
    const SlotsSetting setting (128);
    auto host = Instance::open();
    const auto atCreation = host.parameters();
    ASSERT_EQ (atCreation.size(), 129u);
    EXPECT_NE (atCreation.back().flags & Vst::ParameterInfo::kIsBypass, 0) << "the client's bypass comes last";

    for (int p = 0; p < 128; ++p)
        EXPECT_EQ (atCreation[(size_t) p].id, paramIdFor (std::to_string (p))) << "slot " << p << " has the ID of position " << p;

    ASSERT_TRUE (host.setState (seventyEightParameters()));
    const auto afterRestore = host.parameters();
    EXPECT_EQ (idsOf (afterRestore), idsOf (atCreation));
    EXPECT_TRUE (host.sawRestart (Vst::kParamTitlesChanged | Vst::kParamValuesChanged));

    for (auto flags : host.plugin->getComponentHandler().getRestartFlags())
        EXPECT_EQ (flags & ~(Vst::kParamTitlesChanged | Vst::kParamValuesChanged), 0) << "restart flags " << flags;

    ASSERT_TRUE (host.setState (seventyEightParameters()));
    EXPECT_EQ (idsOf (host.parameters()), idsOf (atCreation));
}

// A host that answers the restart by writing every value back from inside it (Ardour does) starts
// no further restart and leaves the hosted plug-ins as they were.
TEST (AutomationSlots, ValuesWrittenBackDuringTheRestartChangeNothing)
{
    const SlotsSetting setting (128);
    auto host = Instance::open();
    std::atomic<int> valuesWrittenBack { 0 };
    writeValuesBackOnRestart (*host.plugin, valuesWrittenBack, [] (double value) { return value; });

    ASSERT_TRUE (host.setState (seventyEightParameters()));
    ASSERT_TRUE (host.sawRestart (Vst::kParamTitlesChanged | Vst::kParamValuesChanged));
    const auto before = documentOf (host.getState());

    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    const auto restarts = host.plugin->getComponentHandler().getRestartFlags();
    EXPECT_EQ (std::count (restarts.begin(), restarts.end(), Vst::kParamTitlesChanged | Vst::kParamValuesChanged), 1);
    EXPECT_EQ (valuesWrittenBack.load(), 129);
    EXPECT_EQ (documentOf (host.getState()), before);
}

// The same chain with slots off and on: every hosted parameter the published list holds sits in
// the slot with its ID, under its name; the other slots say they are unused.
TEST (AutomationSlots, BoundSlotsHaveTheIdsAndNamesOfThePublishedList)
{
    auto published = Instance::open();
    ASSERT_TRUE (published.setState (seventyEightParameters()));
    const auto publishedList = published.parameters();
    ASSERT_EQ (publishedList.size(), 78u);

    const SlotsSetting setting (128);
    auto slots = Instance::open();
    ASSERT_TRUE (slots.setState (seventyEightParameters()));
    ASSERT_TRUE (slots.sawRestart (Vst::kParamTitlesChanged | Vst::kParamValuesChanged));
    const auto slotList = slots.parameters();
    ASSERT_EQ (slotList.size(), 129u);

    std::set<int> boundPositions;

    // The controller lists positions from 1 on, the slots from 0.
    for (int position : { 3, 12, 32, 61 })
    {
        EXPECT_EQ (slotList[(size_t) position].id, publishedList[(size_t) position - 1].id) << position;
        EXPECT_EQ (slotList[(size_t) position].title, publishedList[(size_t) position - 1].title) << position;
    }

    for (int position = 0; position < 128; ++position)
    {
        const auto hosted = (position >= 3 && position < 13) || (position >= 32 && position < 62);
        EXPECT_EQ (slotList[(size_t) position].title.find ("unused") == std::string::npos, hosted)
            << position << ": " << slotList[(size_t) position].title;
    }
}

// Host automation of a bound slot sets the hosted parameter; a knob moved on the hosted plug-in's
// own side, with its gesture, reaches the host as the slot's change.
TEST (AutomationSlots, BoundSlotsForwardBothWays)
{
    const SlotsSetting setting (128);
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (seventyEightParameters()));

    const auto before = documentOf (host.getState());
    auto midiExpected = fixtureValues (attribute (before, "MidiData"), 10);
    auto synthExpected = fixtureValues (attribute (before, "SynthData"), 30);
    ASSERT_EQ (midiExpected.size(), 10u);
    ASSERT_EQ (synthExpected.size(), 30u);

    ParameterChanges changes (8, 4);
    changes.addChange (paramIdFor ("7"), 0, 0.25);                  // the MIDI plug-in's parameter 4
    changes.addChange (paramIdFor ("40"), 0, 0.75);                 // the synth's parameter 8
    changes.addChange (paramIdFor ("100"), 0, 0.5);                 // an unused slot

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };
    ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, nullptr, &changes), kResultOk);

    const auto after = documentOf (host.getState());
    midiExpected[4] = 0.25f;
    synthExpected[8] = 0.75f;
    EXPECT_EQ (fixtureValues (attribute (after, "MidiData"), 10), midiExpected);
    EXPECT_EQ (fixtureValues (attribute (after, "SynthData"), 30), synthExpected);

    // The MIDI fixture moves its parameter 3 to the velocity of a note at pitch 103.
    EventList events (4);
    events.addNoteOn (0, 0, 103, 0.5f);
    bool arrived = false;

    for (int block = 0; block < 300 && ! arrived; ++block)
    {
        ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, block == 0 ? &events : nullptr), kResultOk);
        auto& outputChanges = host.plugin->getOutputParameterChanges();

        for (int32 i = 0; i < outputChanges.getParameterCount(); ++i)
            if (auto* queue = outputChanges.getParameterData (i))
                arrived |= queue->getParameterId() == paramIdFor ("6");

        for (const auto& edit : host.plugin->getComponentHandler().getEditRecords())
            arrived |= edit.kind == ComponentHandler::EditKind::performEdit && edit.paramId == paramIdFor ("6");

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    EXPECT_TRUE (arrived) << "the MIDI plug-in's parameter 3 must reach the host as slot 6";
}

//==============================================================================
// Without a choice of the user's, the host decides: one known to read the list again when asked
// gets the hosted plug-ins' own parameters once a project names them; any other host gets 512
// slots and the bypass from creation. A choice in the settings file wins in every host.
struct HostCase
{
    const char* name;
    const char* hostName;
    std::optional<std::string> setting;
    int listedOnCreation;
};

class AutomaticSlots : public ::testing::TestWithParam<HostCase> {};

TEST_P (AutomaticSlots, FollowTheHostUnlessTheUserChose)
{
    const SlotsSetting setting (GetParam().setting);
    auto host = Instance::open (GetParam().hostName);
    const auto onCreation = host.plugin->getParameterCount();
    EXPECT_EQ (onCreation, GetParam().listedOnCreation);

    if (onCreation > 0)
    {
        Vst3Plugin::ParameterInfo last;
        ASSERT_TRUE (host.plugin->getParameterInfo (onCreation - 1, last));
        EXPECT_NE (last.flags & Vst::ParameterInfo::kIsBypass, 0) << "the client's bypass comes last";
    }

    ASSERT_TRUE (host.setState (seventyEightParameters()));
    EXPECT_EQ (host.plugin->getParameterCount(), onCreation > 0 ? onCreation : 78);
}

INSTANTIATE_TEST_SUITE_P (Hosts, AutomaticSlots, ::testing::Values (
    HostCase { "ardour", "Ardour", std::nullopt, 513 },
    HostCase { "bitwig", "Bitwig Studio", std::nullopt, 513 },
    HostCase { "aHostNeverSeen", "Some Future DAW", std::nullopt, 513 },
    HostCase { "noName", "", std::nullopt, 513 },
    HostCase { "reaper", "REAPER", std::nullopt, 0 },
    HostCase { "velmarinHost", "Velmarin Host", std::nullopt, 0 },
    HostCase { "automaticWritten", "Ardour", "automatic", 513 },
    HostCase { "unreadableSetting", "Ardour", "many", 513 },
    HostCase { "settingTooLargeForAnInt", "Ardour", "99999999999", 4097 },
    HostCase { "settingWithLeadingZeros", "Ardour", "000000000000128", 129 },
    HostCase { "offInArdour", "Ardour", "0", 0 },
    HostCase { "slotsInReaper", "REAPER", "128", 129 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    std::vector<std::string> titlesOf (const std::vector<Vst3Plugin::ParameterInfo>& parameters)
    {
        std::vector<std::string> titles;

        for (const auto& p : parameters)
            titles.push_back (p.title);

        return titles;
    }
}

// Every call order ends with bound slots that a host cannot tell from the entries the published
// list gives the same hosted parameters: ID, title, steps, flags and default. The MIDI fixture's
// last two parameters are a stepped one and one that cannot be automated.
class SlotCallOrders : public ::testing::TestWithParam<CallOrder> {};

TEST_P (SlotCallOrders, BoundSlotsListWhatThePublishedListDoes)
{
    const auto published = runCallOrder (referenceOrder);
    ASSERT_NE (published, nullptr);
    ASSERT_EQ (published->getParameterCount(), 78);

    const SlotsSetting setting (128);
    const auto slots = runCallOrder (GetParam());
    ASSERT_NE (slots, nullptr);
    ASSERT_EQ (slots->getParameterCount(), 129);

    // The controller lists the published list from its second entry on, the slots from the first.
    for (int position = 1; position < 78; ++position)
    {
        const auto adopted = (position >= 3 && position < 13) || (position >= 32 && position < 62);

        if (! adopted)
            continue;

        Vst3Plugin::ParameterInfo entry, slot;
        ASSERT_TRUE (published->getParameterInfo (position - 1, entry));
        ASSERT_TRUE (slots->getParameterInfo (position, slot));
        SCOPED_TRACE ("position " + std::to_string (position) + ", " + entry.title);
        EXPECT_EQ (slot.id, entry.id);
        EXPECT_EQ (slot.title, entry.title);
        EXPECT_EQ (slot.units, entry.units);
        EXPECT_EQ (slot.stepCount, entry.stepCount);
        EXPECT_EQ (slot.flags, entry.flags);
        EXPECT_EQ (slot.defaultNormalizedValue, entry.defaultNormalizedValue);
    }

    Vst3Plugin::ParameterInfo stepped, manual;
    ASSERT_TRUE (slots->getParameterInfo (11, stepped));
    ASSERT_TRUE (slots->getParameterInfo (12, manual));
    EXPECT_EQ (stepped.stepCount, 4);
    EXPECT_EQ (manual.flags & Vst::ParameterInfo::kCanAutomate, 0);
}

INSTANTIATE_TEST_SUITE_P (Rows, SlotCallOrders, ::testing::ValuesIn (callOrderRows), [] (const auto& info) { return std::string (info.param.name); });

// A second restore whose document gives the MIDI block another size (a preset, a chain pasted
// from another instance) restores the plug-ins' states but moves no parameter: the save keeps
// the sizes the list was bound or built with, and the project reopens with every parameter
// where automation expects it, with slots and without.
class SecondRestore : public ::testing::TestWithParam<const char*> {};

TEST_P (SecondRestore, KeepsEveryParameterInItsPlace)
{
    const SlotsSetting setting { std::optional<std::string> (GetParam()) };
    auto first = Instance::open();
    ASSERT_TRUE (first.setState (seventyEightParameters()));
    const auto listed = first.parameters();

    ASSERT_TRUE (first.setState (frame (chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters"),
                                                       "midi_plugin_max_params=\"40\" SynthCapacity=\"46\""))));
    EXPECT_EQ (titlesOf (first.parameters()), titlesOf (listed));

    const auto saved = first.getState();
    EXPECT_EQ (attribute (documentOf (saved), "midi_plugin_max_params"), "26");
    EXPECT_EQ (attribute (documentOf (saved), "SynthCapacity"), "46");

    auto reopened = Instance::open();
    ASSERT_TRUE (reopened.setState (saved));
    const auto relisted = reopened.parameters();
    EXPECT_EQ (idsOf (relisted), idsOf (listed));
    EXPECT_EQ (titlesOf (relisted), titlesOf (listed));
}

INSTANTIATE_TEST_SUITE_P (Modes, SecondRestore, ::testing::Values ("128", "0"),
                          [] (const auto& info) { return std::string (info.param) == "0" ? std::string ("published") : std::string ("slots"); });

// A project whose MIDI plug-in is missing still automates its synth: the synth's parameters take
// their places behind the MIDI block the project saved. Once the MIDI plug-in is back, the same
// project lists both exactly as if it had never been gone.
TEST (AutomationSlots, AMissingPluginKeepsItsBlockAndTheOtherIsBound)
{
    const SlotsSetting setting (128);
    const std::string gone = "/nowhere/MidiTenParameters.vst3";

    auto withOneMissing = Instance::open();
    ASSERT_TRUE (withOneMissing.setState (frame (chainDocument (gone, vst3 ("SynthThirtyParameters"),
                                                                "midi_plugin_max_params=\"26\" SynthCapacity=\"46\""))));
    const auto synthOnly = withOneMissing.parameters();
    ASSERT_EQ (synthOnly.size(), 129u);

    for (int position = 3; position < 13; ++position)
        EXPECT_NE (synthOnly[(size_t) position].title.find ("unused"), std::string::npos) << position;

    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (synthOnly[(size_t) 32 + (size_t) i].title, "Parameter " + std::to_string (i + 1));

    auto saved = documentOf (withOneMissing.getState());
    EXPECT_EQ (attribute (saved, "MidiFile"), gone);
    EXPECT_EQ (attribute (saved, "midi_plugin_max_params"), "26");
    EXPECT_EQ (attribute (saved, "SynthCapacity"), "46");

    // The plug-in is installed again where the project looks for it.
    saved.replace (saved.find (gone), gone.size(), vst3 ("MidiTenParameters"));
    auto reopened = Instance::open();
    ASSERT_TRUE (reopened.setState (frame (saved)));

    auto reference = Instance::open();
    ASSERT_TRUE (reference.setState (seventyEightParameters()));
    const auto both = reopened.parameters();
    EXPECT_EQ (idsOf (both), idsOf (reference.parameters()));
    EXPECT_EQ (titlesOf (both), titlesOf (reference.parameters()));

    for (int position = 32; position < 62; ++position)
        EXPECT_EQ (both[(size_t) position].title, synthOnly[(size_t) position].title) << position;
}

// A project whose MIDI plug-in is refused (it is not an instrument) keeps the MIDI block's size
// through a save and a reopen: the synth's lanes stay where the project had them, and a MIDI
// plug-in chosen later takes the block the project kept for it.
TEST (AutomationSlots, ARefusedPluginKeepsItsBlockSizeThroughSaveAndReopen)
{
    const SlotsSetting setting (128);

    auto withRefused = Instance::open();
    ASSERT_TRUE (withRefused.setState (frame (chainDocument (vst3 ("NotAnInstrument"), vst3 ("SynthThirtyParameters"),
                                                             "midi_plugin_max_params=\"26\" SynthCapacity=\"46\""))));
    const auto saved = documentOf (withRefused.getState());
    EXPECT_EQ (attribute (saved, "MidiFile"), "(missing)") << "a refused plug-in is not kept";
    EXPECT_EQ (attribute (saved, "midi_plugin_max_params"), "26");
    EXPECT_EQ (attribute (saved, "SynthCapacity"), "46");

    auto reopened = Instance::open();
    ASSERT_TRUE (reopened.setState (frame (saved)));
    const auto synthOnly = reopened.parameters();
    ASSERT_EQ (synthOnly.size(), 129u);

    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (synthOnly[(size_t) 32 + (size_t) i].title, "Parameter " + std::to_string (i + 1)) << "after the reopen";

    EXPECT_EQ (attribute (documentOf (reopened.getState()), "midi_plugin_max_params"), "26");
}

// A knob moved in the hosted plug-in's own editor runs on that plug-in's own thread. The host
// hears of it as an edit of the slot: a begin, the values, an end, in that order.
TEST (AutomationSlots, HostedGesturesOnTheirOwnThreadReachTheHostInOrder)
{
    const SlotsSetting setting (128);
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (seventyEightParameters()));
    host.plugin->getComponentHandler().clear();

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };

    // The MIDI fixture moves its parameter 3, at slot 6, when it receives a note at pitch 103.
    EventList events (4);
    events.addNoteOn (0, 0, 103, 0.5f);
    std::vector<ComponentHandler::EditRecord> edits;

    for (int block = 0; block < 300; ++block)
    {
        ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, block == 0 ? &events : nullptr), kResultOk);
        edits.clear();

        for (const auto& edit : host.plugin->getComponentHandler().getEditRecords())
            if (edit.paramId == paramIdFor ("6"))
                edits.push_back (edit);

        if (! edits.empty() && edits.back().kind == ComponentHandler::EditKind::endEdit)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ASSERT_GE (edits.size(), 3u) << "the edit must reach the host as begin, values, end";
    EXPECT_EQ (edits.front().kind, ComponentHandler::EditKind::beginEdit);
    EXPECT_EQ (edits.back().kind, ComponentHandler::EditKind::endEdit);

    for (size_t i = 1; i + 1 < edits.size(); ++i)
    {
        EXPECT_EQ (edits[i].kind, ComponentHandler::EditKind::performEdit) << i;
        EXPECT_NEAR (edits[i].value, 64.0 / 127.0, 0.01);
    }
}

// A MIDI plug-in of either format, with the synth fixture behind it.
struct HostedFormat
{
    const char* name;
    std::string midiFile;

    std::vector<std::uint8_t> document() const
    {
        return frame (chainDocument (midiFile, vst3 ("SynthThirtyParameters"), "midi_plugin_max_params=\"26\" SynthCapacity=\"46\""));
    }
};

const HostedFormat hostedFormats[] {
    { "vst3", vst3 ("MidiTenParameters") },
    { "vst2", std::string (VELMARIN_PLUGINS_DIR) + "/vst/MidiTenParameters.so" },
};

const auto hostedFormatName = [] (const auto& info) { return std::string (info.param.name); };

// The edits of one slot that have reached the host so far.
std::vector<ComponentHandler::EditRecord> editsOfSlot (Vst3Plugin& plugin, const std::string& slot)
{
    std::vector<ComponentHandler::EditRecord> edits;

    for (const auto& record : plugin.getComponentHandler().getEditRecords())
        if (record.paramId == paramIdFor (slot))
            edits.push_back (record);

    return edits;
}

// Some plug-ins edit from inside their own processing, on the audio thread. The host hears of
// such an edit as the slot's (a begin, the value, an end) and the audio thread neither allocates
// nor waits for it.
class HostedEditsFromProcessing : public ::testing::TestWithParam<HostedFormat> {};

TEST_P (HostedEditsFromProcessing, ReachTheHostWithoutAllocating)
{
    const SlotsSetting setting (128);
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (GetParam().document()));

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };

    // The MIDI fixture edits its parameter n, at slot 3 + n, from its processing when it receives
    // a note at pitch 90 + n. Its first such edit of parameter 0 and any other note only warm up
    // what the plug-ins set up on first use; the edit of parameter 3 is the one watched. The warm-up
    // lasts until the first edit has gone all the way to the host and a few blocks more, so that
    // whatever its trip sets up on first use is behind it however slowly the message thread runs.
    EventList firstEdit (4), warmUp (4), edit (4);
    firstEdit.addNoteOn (0, 0, 90, 0.5f);
    warmUp.addNoteOn (0, 0, 61, 0.5f);
    edit.addNoteOn (0, 0, 93, 0.5f);

    for (int block = 0, blocksAfterTheFirstEdit = -1; block < 300 && blocksAfterTheFirstEdit < 16; ++block)
    {
        ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, block == 0 ? &firstEdit : &warmUp), kResultOk);

        if (blocksAfterTheFirstEdit >= 0)
            ++blocksAfterTheFirstEdit;
        else if (const auto warmUpEdits = editsOfSlot (*host.plugin, "3");
                 ! warmUpEdits.empty() && warmUpEdits.back().kind == ComponentHandler::EditKind::endEdit)
            blocksAfterTheFirstEdit = 0;

        std::this_thread::sleep_for (std::chrono::milliseconds (blocksAfterTheFirstEdit < 0 ? 5 : 1));
    }

    host.plugin->getComponentHandler().clear();
    std::size_t allocationsOnTheAudioThread = 0;
    std::vector<ComponentHandler::EditRecord> edits;

    for (int block = 0; block < 300; ++block)
    {
        {
            const AllocationCounter allocations;
            ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, block == 0 ? &edit : &warmUp), kResultOk);
            allocationsOnTheAudioThread += allocations.getCount();
        }

        edits = editsOfSlot (*host.plugin, "6");

        if (! edits.empty() && edits.back().kind == ComponentHandler::EditKind::endEdit)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    EXPECT_EQ (allocationsOnTheAudioThread, 0u);
    ASSERT_GE (edits.size(), 3u) << "the edit must reach the host as begin, values, end";
    EXPECT_EQ (edits.front().kind, ComponentHandler::EditKind::beginEdit);
    EXPECT_EQ (edits.back().kind, ComponentHandler::EditKind::endEdit);

    for (size_t i = 1; i + 1 < edits.size(); ++i)
    {
        EXPECT_EQ (edits[i].kind, ComponentHandler::EditKind::performEdit) << i;
        EXPECT_NEAR (edits[i].value, 64.0 / 127.0, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditsFromProcessing, ::testing::ValuesIn (hostedFormats), hostedFormatName);

// The MIDI fixture reports every value its state sets as an edit, with a gesture, on the thread
// that restores it. The host restored that state itself: none of it comes back as the user's
// edit, whichever thread the host restores on. A knob moved in the fixture's own editor after the
// restore, which reaches the host after anything the restore handed on, still does.
struct RestoreCase
{
    HostedFormat format;
    bool onWorker;
};

class RestoredHostedState : public ::testing::TestWithParam<RestoreCase> {};

TEST_P (RestoredHostedState, IsNotReportedAsEdits)
{
    const SlotsSetting setting (128);
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (GetParam().format.document()));
    const auto saved = host.getState();
    ASSERT_NE (attribute (documentOf (saved), "MidiData"), "(missing)") << "the state restored holds the fixture's";
    host.plugin->getComponentHandler().clear();

    const auto restore = [&] { EXPECT_TRUE (host.setState (saved)); };

    if (GetParam().onWorker)
        std::thread (restore).join();
    else
        restore();

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };

    // The MIDI fixture moves its parameter 4, at slot 7, as its editor would, for a note at pitch
    // 104; the synth fixture behind it, which hears the note too, moves its own, at slot 36.
    EventList knob (4);
    knob.addNoteOn (0, 0, 104, 0.5f);

    for (int block = 0; block < 300; ++block)
    {
        ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, block == 0 ? &knob : nullptr), kResultOk);
        const auto edits = editsOfSlot (*host.plugin, "7");

        if (! edits.empty() && edits.back().kind == ComponentHandler::EditKind::endEdit)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    const auto records = host.plugin->getComponentHandler().getEditRecords();
    ASSERT_FALSE (records.empty()) << "the knob's edit must reach the host";

    for (const auto& record : records)
    {
        EXPECT_TRUE (record.paramId == paramIdFor ("7") || record.paramId == paramIdFor ("36"))
            << "an edit of the restored state reached the host: " << record.paramId;

        if (record.kind == ComponentHandler::EditKind::performEdit)
            EXPECT_NEAR (record.value, 64.0 / 127.0, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, RestoredHostedState,
                          ::testing::Values (RestoreCase { hostedFormats[0], false }, RestoreCase { hostedFormats[0], true },
                                             RestoreCase { hostedFormats[1], false }, RestoreCase { hostedFormats[1], true }),
                          [] (const auto& info) { return std::string (info.param.format.name) + (info.param.onWorker ? "OnAWorker" : "OnTheTestThread"); });

// A host may terminate the controller on one thread while its message thread waits for that
// thread: here the message thread is inside the host's handler, reporting a hosted plug-in's
// edit, and the handler waits for the terminating thread. terminate() waits only so long for the
// message manager's lock and returns; the controller stays alive, reporting nothing more.
TEST (ControllerTerminate, ReturnsWhileTheMessageThreadWaitsForTheHost)
{
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (seventyEightParameters()));

    std::mutex lock;
    std::condition_variable changed;
    bool reportUnderWay = false, terminated = false, reportDone = false, releasedByTerminate = false;

    host.plugin->getComponentHandler().setEditResponse ([&] (ComponentHandler::EditKind kind, Vst::ParamID)
    {
        std::unique_lock<std::mutex> guard (lock);

        if (kind != ComponentHandler::EditKind::beginEdit || reportUnderWay)
            return;

        reportUnderWay = true;
        changed.notify_all();

        // Bounded only so that a terminate that waits for ever fails the test instead of hanging it.
        releasedByTerminate = changed.wait_for (guard, std::chrono::seconds (60), [&] { return terminated; });
        reportDone = true;
        changed.notify_all();
    });

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };

    // The MIDI fixture moves its parameter 3 with a gesture on its own thread for a note at pitch 103.
    EventList knob (4);
    knob.addNoteOn (0, 0, 103, 0.5f);
    ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, &knob), kResultOk);

    {
        std::unique_lock<std::mutex> guard (lock);
        ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (60), [&] { return reportUnderWay; }))
            << "the knob's edit must reach the host";
    }

    auto* controller = host.plugin->getController();
    EXPECT_EQ (controller->terminate(), kResultOk);

    {
        std::unique_lock<std::mutex> guard (lock);
        terminated = true;
        changed.notify_all();
        changed.wait (guard, [&] { return reportDone; });
    }

    EXPECT_TRUE (releasedByTerminate) << "terminate() returned only once the message thread was free";

    // The controller that gave up on the lock keeps itself alive for a call that may have been
    // under way; none is now, and the reference it kept goes with the host's.
    controller->release();
}

// Binding slots during a restore asks the host to read titles and values again, once, on the
// thread it restores on and before the restore returns: a host that reads the list right after
// and releases the plug-in at once has heard it. A second restore binds nothing new.
class SlotRestart : public ::testing::TestWithParam<bool> {};

TEST_P (SlotRestart, ComesOnceOnTheRestoringThreadBeforeTheRestoreReturns)
{
    const SlotsSetting setting (128);
    const auto onWorker = GetParam();
    const auto titlesAndValues = Vst::kParamTitlesChanged | Vst::kParamValuesChanged;

    for (int round = 0; round < 12; ++round)
    {
        auto host = Instance::open();
        std::mutex lock;
        std::vector<std::thread::id> restartThreads;

        host.plugin->getComponentHandler().setRestartResponse ([&] (int32 flags)
        {
            if (flags == titlesAndValues)
            {
                const std::lock_guard<std::mutex> guard (lock);
                restartThreads.push_back (std::this_thread::get_id());
            }
        });

        std::thread::id restoringThread;
        const auto restore = [&]
        {
            restoringThread = std::this_thread::get_id();
            EXPECT_TRUE (host.setState (seventyEightParameters()));
            EXPECT_TRUE (host.setState (seventyEightParameters()));
        };

        if (onWorker)
            std::thread (restore).join();
        else
            restore();

        const auto restarts = host.plugin->getComponentHandler().getRestartFlags();
        EXPECT_EQ (std::count (restarts.begin(), restarts.end(), titlesAndValues), 1) << "round " << round;
        EXPECT_EQ (host.parameters()[6].title, "Parameter 4");

        const std::lock_guard<std::mutex> guard (lock);
        EXPECT_EQ (restartThreads, std::vector<std::thread::id> { restoringThread });
    }
}

INSTANTIATE_TEST_SUITE_P (Threads, SlotRestart, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "restoredOnAWorker" : "restoredOnTheTestThread"); });

// A framed block whose length field says something else.
std::vector<std::uint8_t> withLength (std::vector<std::uint8_t> block, std::uint32_t length)
{
    for (size_t i = 0; i < 4; ++i)
        block[4 + i] = (std::uint8_t) (length >> (8 * i));

    return block;
}

struct MalformedCase
{
    const char* name;
    std::vector<std::uint8_t> block;
};

class MalformedState : public ::testing::TestWithParam<MalformedCase> {};

// Nothing a host hands back may crash the plug-in or change it.
TEST_P (MalformedState, IsIgnored)
{
    auto host = Instance::open();
    const auto before = documentOf (host.getState());

    std::string error;
    host.plugin->setState (GetParam().block, error);

    EXPECT_EQ (host.plugin->getParameterCount(), 0);
    EXPECT_EQ (documentOf (host.getState()), before);
}

INSTANTIATE_TEST_SUITE_P (Blocks, MalformedState, ::testing::Values (
    MalformedCase { "empty", {} },
    MalformedCase { "magicOnly", { 'V', 'C', '2', '!' } },
    MalformedCase { "eightBytes", { 'V', 'C', '2', '!', 0, 0, 0, 0 } },
    MalformedCase { "wrongMagic", { 'X', 'C', '2', '!', 3, 0, 0, 0, '<', 'a', '/', 0 } },
    MalformedCase { "hugeLength", { 'V', 'C', '2', '!', 0xff, 0xff, 0xff, 0xff, '<', 'a' } },
    MalformedCase { "garbageXml", frame ("<ChainState ChainViewMode=") },
    MalformedCase { "notXml", frame (std::string (300, '\x01')) },
    MalformedCase { "lengthOf2GiB", withLength (frame ("<ChainState ChainViewMode=\"2\"/>"), 0x80000000u) },
    MalformedCase { "trailerLike", { 'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0xff } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Synths that keep parameters from hosts: hidden ones, and parameters their plug-in maps to MIDI
// controllers. The MIDI plug-in (ten parameters) offers all of its own.
struct KeptParametersCase
{
    const char* name;
    const char* synthFile;

    /** The synth's parameters that are offered, in order. */
    std::vector<std::string> offered;

    /** The synth's first output sample at controller 7 = 32. */
    float levelAtVolume32;
};

const KeptParametersCase keptParametersCases[] {
    // Two hidden parameters, then 48 "MIDI Ch. n CC m" before its own; every sample is its Volume.
    { "HiddenAndMappedFirst", "CollectionSynthFirst", { "Sustain", "Release", "Volume" }, 32.0f / 127.0f },
    // JUCE's client adds a "MIDI CC c|i" parameter per channel and controller after its own.
    { "JuceControllerEmulation", "ControllerEmulationSynth", { "Parameter 1", "Parameter 2", "Parameter 3", "Parameter 4" },
      0.125f * 32.0f / 127.0f },
};

class KeptParameters : public ::testing::TestWithParam<KeptParametersCase>
{
protected:
    static bool isKept (const std::string& title)
    {
        return title.rfind ("Hidden", 0) == 0 || title.rfind ("MIDI Ch.", 0) == 0 || title.rfind ("MIDI CC", 0) == 0;
    }

    // The MIDI plug-in's block is 3 + 26 places; the synth's own parameters start at place 32.
    static constexpr int synthStart = 32;
    const std::string document = chainDocument (vst3 ("MidiTenParameters"), vst3 (GetParam().synthFile));
};

// Published: the first save sizes the synth's block for what it offers, its own parameters open
// the block and nothing it keeps is listed anywhere.
TEST_P (KeptParameters, AreNotPublished)
{
    const auto& offered = GetParam().offered;
    auto first = Instance::open();
    ASSERT_TRUE (first.setState (frame (document)));
    const auto saved = documentOf (first.getState());
    EXPECT_EQ (attribute (saved, "SynthCapacity"), std::to_string (offered.size() + 16));

    auto reopened = Instance::open();
    ASSERT_TRUE (reopened.setState (frame (saved)));
    const auto parameters = reopened.parameters();

    // The controller lists places 1 on, and the client's bypass last.
    ASSERT_EQ (parameters.size(), synthStart + offered.size() + 16);

    for (size_t i = 0; i < offered.size(); ++i)
        EXPECT_EQ (parameters[synthStart + i - 1].title, offered[i]) << "place " << synthStart + i;

    EXPECT_EQ (parameters[synthStart + offered.size() - 1].id, paramIdFor ("SynthSpare0"));

    for (const auto& parameter : parameters)
        EXPECT_FALSE (isKept (parameter.title)) << parameter.title;
}

// In automation slots: the same places, and no slot stands for a parameter the synth keeps.
TEST_P (KeptParameters, HaveNoAutomationSlot)
{
    const auto& offered = GetParam().offered;
    const SlotsSetting setting (128);
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (frame (document)));
    ASSERT_TRUE (host.sawRestart (Vst::kParamTitlesChanged | Vst::kParamValuesChanged));
    const auto slots = host.parameters();
    ASSERT_EQ (slots.size(), 129u);

    for (size_t i = 0; i < offered.size(); ++i)
        EXPECT_EQ (slots[synthStart + i].title, offered[i]) << "slot " << synthStart + i;

    const auto bound = std::count_if (slots.begin(), slots.end() - 1, [] (const auto& slot) { return slot.title.find ("unused") == std::string::npos; });
    EXPECT_EQ ((size_t) bound, 10 + offered.size());

    for (const auto& slot : slots)
        EXPECT_FALSE (isKept (slot.title)) << slot.title;
}

// A controller the chain passes on still reaches the synth's mapped parameter, through the
// hosting, as the plug-in expects: both synths follow controller 7 with their level. The MIDI
// plug-in, a VST 2 one, sends on what it gets.
TEST_P (KeptParameters, StillFollowTheControllersMappedToThem)
{
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (frame (chainDocument (std::string (VELMARIN_PLUGINS_DIR) + "/vst/CountsCreations.so",
                                                      vst3 (GetParam().synthFile)))));

    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };

    // VST3 carries controllers from a host as this event; the plug-in's client turns it into one.
    EventList events (4);
    Vst::Event controller {};
    controller.type = Vst::Event::kLegacyMIDICCOutEvent;
    controller.midiCCOut.controlNumber = 7;
    controller.midiCCOut.channel = 0;
    controller.midiCCOut.value = 32;
    events.addEvent (controller);

    for (int block = 0; block < 4; ++block)
        ASSERT_EQ (host.plugin->process (inputs, 2, outputs, 2, 256, block == 0 ? &events : nullptr), kResultOk);

    EXPECT_NEAR (left[255], GetParam().levelAtVolume32, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Synths, KeptParameters, ::testing::ValuesIn (keptParametersCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// A file that holds several plug-ins (an effect, a synth, then an instrument that produces MIDI)
// in one slot; the other slot holds a plug-in of its own file.
struct PluginChoiceCase
{
    const char* name;
    bool inMidiSlot;

    /** The plug-in the project names, if any. */
    const char* named;

    /** The plug-in that fills the slot, or nothing. */
    const char* loaded;

    /** Whether the project keeps a plug-in that did not load, for when it is back. */
    bool kept;
};

const PluginChoiceCase pluginChoiceCases[] {
    { "SynthSlotTakesTheFirstInstrument", false, nullptr, "Collection Synth", false },
    { "SynthSlotTakesTheOneNamed", false, "Collection Arp", "Collection Arp", false },
    { "MidiSlotTakesTheFirstThatProducesMidi", true, nullptr, "Collection Arp", false },
    { "MidiSlotTakesTheOneNamed", true, "Collection Arp", "Collection Arp", false },
    { "OneTheFileNoLongerHoldsIsKept", false, "Collection Pad", nullptr, true },
    { "OneThatDoesNotFitIsRefused", false, "Collection Effect", nullptr, false },
    { "OneWithoutMidiIsRefusedInTheMidiSlot", true, "Collection Synth", nullptr, false },
};

class PluginChoice : public ::testing::TestWithParam<PluginChoiceCase>
{
protected:
    const PluginChoiceCase& row = GetParam();
    const std::string prefix = row.inMidiSlot ? "Midi" : "Synth";
    const std::string capacityAttribute = row.inMidiSlot ? "midi_plugin_max_params" : "SynthCapacity";

    std::string projectDocument() const
    {
        std::string extra = capacityAttribute + "=\"20\" " + prefix + "Data=\"8.kept\"";

        if (row.named != nullptr)
            extra += " " + prefix + "Plugin=\"" + row.named + "\"";

        return row.inMidiSlot ? chainDocument (vst3 ("Collection"), vst3 ("SynthThirtyParameters"), extra)
                              : chainDocument (vst3 ("MidiTenParameters"), vst3 ("Collection"), extra);
    }
};

// The project names the plug-in that filled the slot, and reopens with the same one; a plug-in
// the file no longer holds stays in the project with its state and block size, as a missing file
// does; one that does not fit the slot is refused and dropped, as a file that holds only it is.
TEST_P (PluginChoice, FillsTheSlotAndTheProjectKeepsIt)
{
    auto first = Instance::open();
    ASSERT_TRUE (first.setState (frame (projectDocument())));
    const auto saved = documentOf (first.getState());

    if (row.loaded == nullptr)
    {
        EXPECT_EQ (attribute (saved, prefix + "File"), row.kept ? vst3 ("Collection") : "(missing)");
        EXPECT_EQ (attribute (saved, prefix + "Plugin"), row.kept ? row.named : "(missing)");
        EXPECT_EQ (attribute (saved, prefix + "Data"), row.kept ? "8.kept" : "(missing)");
        EXPECT_EQ (attribute (saved, capacityAttribute), "20") << "the block keeps its size either way";
        return;
    }

    EXPECT_EQ (attribute (saved, prefix + "Plugin"), row.loaded);
    EXPECT_NE (attribute (saved, prefix + "Data"), "8.kept") << "the plug-in in the slot saves its own state";

    auto reopened = Instance::open();
    ASSERT_TRUE (reopened.setState (frame (saved)));
    const auto parameters = reopened.parameters();
    const auto header = (row.inMidiSlot ? "MIDI: " : "Synth: ") + std::string (row.loaded);
    EXPECT_TRUE (std::any_of (parameters.begin(), parameters.end(), [&] (const auto& p) { return p.title == header; }))
        << header << " is published";
    EXPECT_EQ (documentOf (reopened.getState()), saved);
}

INSTANTIATE_TEST_SUITE_P (Rows, PluginChoice, ::testing::ValuesIn (pluginChoiceCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A file that holds one plug-in is saved as it always was, with no word of which plug-in.
TEST (PluginChoice, AFileThatHoldsOnePluginIsNotNamed)
{
    auto host = Instance::open();
    ASSERT_TRUE (host.setState (frame (chainDocument (vst3 ("MidiTenParameters"), vst3 ("SynthThirtyParameters")))));
    const auto saved = documentOf (host.getState());
    ASSERT_NE (attribute (saved, "SynthData"), "(missing)");
    EXPECT_EQ (saved.find ("Plugin=\""), std::string::npos);
}

//==============================================================================
// LV2 plug-ins as Debian 12 installs them: a MIDI filter from a bundle of 34, driving synths. A
// project may name an LV2 plug-in by its URI alone; it is saved as its bundle and its URI.
struct Lv2ChainCase
{
    const char* name;
    std::string midiUri, midiBundle, synthUri, synthBundle;
};

const Lv2ChainCase lv2ChainCases[] {
    { "ChordIntoEPiano", "http://gareus.org/oss/lv2/midifilter#midichord", "/usr/lib/lv2/midifilter.lv2",
      "http://drobilla.net/plugins/mda/EPiano", "/usr/lib/lv2/mda.lv2" },
    { "ChordIntoSynthv1", "http://gareus.org/oss/lv2/midifilter#midichord", "/usr/lib/lv2/midifilter.lv2",
      "http://synthv1.sourceforge.net/lv2", "/usr/lib/lv2/synthv1.lv2" },
};

class Lv2Chain : public ::testing::TestWithParam<Lv2ChainCase> {};

TEST_P (Lv2Chain, PlaysInTimeAndKeepsItsStateThroughSaveAndReopen)
{
    const auto& row = GetParam();
    auto first = Instance::open();
    ASSERT_TRUE (first.setState (frame (chainDocument (row.midiUri, row.synthUri))));
    const auto saved = documentOf (first.getState());
    EXPECT_EQ (attribute (saved, "MidiFile"), row.midiBundle);
    EXPECT_EQ (attribute (saved, "MidiPlugin"), row.midiUri);
    EXPECT_EQ (attribute (saved, "SynthFile"), row.synthBundle);
    EXPECT_EQ (attribute (saved, "SynthPlugin"), row.synthUri);
    ASSERT_NE (attribute (saved, "SynthData"), "(missing)");

    auto reopened = Instance::open();
    ASSERT_TRUE (reopened.setState (frame (saved)));
    EXPECT_EQ (documentOf (reopened.getState()), saved);
    EXPECT_GT (reopened.parameters().size(), 10u) << "both plug-ins' control ports are published";

    // A note 100 samples into the first block: nothing sounds before it, the chain sounds after.
    std::vector<float> left (256), right (256);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { left.data(), right.data() };
    EventList events (4);
    events.addNoteOn (100, 0, 60, 0.8f);
    float peak = 0.0f;

    for (int block = 0; block < 40; ++block)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        ASSERT_EQ (reopened.plugin->process (inputs, 2, outputs, 2, 256, block == 0 ? &events : nullptr), kResultOk);

        if (block == 0)
            EXPECT_EQ (*std::max_element (left.begin(), left.begin() + 100, [] (float a, float b) { return std::abs (a) < std::abs (b); }), 0.0f)
                << "sound before the note";

        for (auto sample : left)
            peak = std::max (peak, std::abs (sample));
    }

    EXPECT_GT (peak, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (DebianPlugins, Lv2Chain, ::testing::ValuesIn (lv2ChainCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
