// Velmarin as a DAW meets it, through the VST3 interfaces of the built bundle, against the same
// plug-ins hosted directly by the same host: the ratio is the whole cost of putting them in
// Velmarin.

#include "bench/OperationCounter.h"
#include "ParameterChanges.h"
#include "VelmarinChain.h"
#include "Vst3Module.h"
#include "Vst3Plugin.h"
#include "tests/support/SlotsSetting.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace velmarin::bench
{
namespace
{
    using namespace velmarin::host;

    constexpr double sampleRate = 48000.0;
    constexpr int maxBlockSize = 1024;

    // Both plug-ins must load, or there is nothing to measure.
    const std::vector<host::SlotPluginCheck::Slot> bothSlots { host::SlotPluginCheck::Slot::midi, host::SlotPluginCheck::Slot::synth };

    std::string pluginPath (const std::string& relativePath)
    {
        return std::string (VELMARIN_PLUGINS_DIR) + "/" + relativePath;
    }

    std::unique_ptr<Vst3Plugin> createPlugin (const std::string& path, std::string& error)
    {
        std::shared_ptr<Vst3Module> module = Vst3Module::load (path, error);

        if (module == nullptr)
            return nullptr;

        auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);

        if (plugin != nullptr && ! plugin->prepare (sampleRate, maxBlockSize, error))
            return nullptr;

        return plugin;
    }

    /** Six parameters a host automates, three of each example plug-in, by the titles both ways
        show: Velmarin publishes the hosted plug-ins' own parameters.
    */
    const std::vector<std::string> automatedTitles { "Gate", "Swing", "Velocity", "Cutoff", "Resonance", "Detune" };

    /** The identifiers of the parameters of plugin with these titles; empty unless all are found. */
    std::vector<Steinberg::Vst::ParamID> findParameters (const Vst3Plugin& plugin, const std::vector<std::string>& titles)
    {
        std::vector<Steinberg::Vst::ParamID> ids;

        for (const auto& title : titles)
        {
            for (Steinberg::int32 i = 0; i < plugin.getParameterCount(); ++i)
            {
                Vst3Plugin::ParameterInfo info;

                if (plugin.getParameterInfo (i, info) && info.title == title)
                {
                    ids.push_back (info.id);
                    break;
                }
            }
        }

        return ids.size() == titles.size() ? ids : std::vector<Steinberg::Vst::ParamID>();
    }

    /** Output channels and a held chord, the same for both ways, and when automated, a new value
        for each automated parameter on every block, as a host sends a moving automation lane.
    */
    struct Block
    {
        Block (int size, bool automatedIn) : left ((size_t) size), right ((size_t) size), automated (automatedIn) {}

        std::vector<float> left, right;
        float* outputs[2] { left.data(), right.data() };
        EventList chord { 8 };
        EventList empty { 1 };
        bool chordSent = false;
        const bool automated;
        int blockIndex = 0;

        /** Clears changes and, when automated, adds this block's value for each of ids. */
        ParameterChanges* nextChanges (ParameterChanges& changes, const std::vector<Steinberg::Vst::ParamID>& ids) const
        {
            changes.clear();

            if (! automated)
                return nullptr;

            const auto value = 0.25 + 0.5 * (double) (blockIndex % 64) / 64.0;

            for (auto id : ids)
                changes.addChange (id, 0, value);

            return &changes;
        }

        EventList& nextEvents()
        {
            if (chordSent)
                return empty;

            chordSent = true;

            for (auto pitch : { 60, 64, 67 })
                chord.addNoteOn (0, 0, (Steinberg::int16) pitch, 0.8f);

            return chord;
        }
    };

    //==============================================================================
    /** Both example plug-ins directly: the arpeggiator's output events go to the synth. */
    struct DirectChain
    {
        std::unique_ptr<Vst3Plugin> arpeggiator, synth;
        std::vector<Steinberg::Vst::ParamID> arpeggiatorIds, synthIds;
        ParameterChanges arpeggiatorChanges { 8, 1 }, synthChanges { 8, 1 };
        std::string error;

        DirectChain()
        {
            arpeggiator = createPlugin (pluginPath ("vst3/ExampleArpeggiator.vst3"), error);

            if (arpeggiator != nullptr)
                synth = createPlugin (pluginPath ("vst3/ExampleSynth.vst3"), error);

            if (synth != nullptr)
            {
                const std::vector<std::string> arpeggiatorTitles (automatedTitles.begin(), automatedTitles.begin() + 3);
                const std::vector<std::string> synthTitles (automatedTitles.begin() + 3, automatedTitles.end());
                arpeggiatorIds = findParameters (*arpeggiator, arpeggiatorTitles);
                synthIds = findParameters (*synth, synthTitles);

                if (arpeggiatorIds.empty() || synthIds.empty())
                    error = "the example plug-ins lack a parameter the automation needs";
            }
        }

        void process (Block& block, int numSamples)
        {
            arpeggiator->process (nullptr, 0, block.outputs, 2, numSamples, &block.nextEvents(), block.nextChanges (arpeggiatorChanges, arpeggiatorIds));
            synth->process (nullptr, 0, block.outputs, 2, numSamples, &arpeggiator->getOutputEvents(), block.nextChanges (synthChanges, synthIds));
            ++block.blockIndex;
        }
    };

    /** Both example plug-ins in Velmarin, reopened from a saved project as a DAW does, with the
        user's setting of automation slots at slotCount (0: off).
    */
    template <int slotCount>
    struct VelmarinWith
    {
        std::unique_ptr<VelmarinChain> chain;
        std::vector<Steinberg::Vst::ParamID> ids;
        ParameterChanges changes { 8, 1 };
        std::string error;

        VelmarinWith()
        {
            const test::SlotsSetting setting (slotCount);
            chain = VelmarinChain::open (VELMARIN_BUNDLE,
                                         ChainStateBlock::forPlugins (pluginPath ("vst3/ExampleArpeggiator.vst3"),
                                                                      pluginPath ("vst3/ExampleSynth.vst3")),
                                         bothSlots, sampleRate, maxBlockSize, error);

            if (chain != nullptr && slotCount == 0)
            {
                ids = findParameters (chain->getPlugin(), automatedTitles);

                if (ids.empty())
                    error = "Velmarin does not publish a parameter the automation needs";
            }
        }

        void process (Block& block, int numSamples)
        {
            chain->getPlugin().process (nullptr, 0, block.outputs, 2, numSamples, &block.nextEvents(), block.nextChanges (changes, ids));
            ++block.blockIndex;
        }
    };

    using VelmarinWay = VelmarinWith<0>;
    using VelmarinWithSlots = VelmarinWith<2048>;

    /** Each way stays loaded for the whole run, so that every repetition measures the same
        instances; main() unloads them before it returns.
    */
    template <typename Way>
    std::unique_ptr<Way> loadedWay;

    template <typename Way>
    void processThroughVst3 (benchmark::State& state)
    {
        if (loadedWay<Way> == nullptr)
            loadedWay<Way> = std::make_unique<Way>();

        auto& way = *loadedWay<Way>;

        if (! way.error.empty())
        {
            state.SkipWithError (way.error.c_str());
            return;
        }

        const auto numSamples = (int) state.range (0);
        Block block (numSamples, false);

        for (auto _ : state)
            way.process (block, numSamples);

        state.SetItemsProcessed (state.iterations() * numSamples);
    }

    /** Runs BLOCKS blocks of one way on the calling thread, marked for outside tools as the
        block runner marks them (callgrind collects only between the marks; getppid() right
        before and after), and prints the heap allocations and mutex locks per block.
    */
    template <typename Way>
    int runMarkedBlocks (int numSamples, int numBlocks, bool automated)
    {
        Way way;

        if (! way.error.empty())
        {
            std::fprintf (stderr, "velmarin_vst3_bench: %s\n", way.error.c_str());
            return 1;
        }

        Block block (numSamples, automated);

        for (auto i = 0; i < 64; ++i)
            way.process (block, numSamples);

        const auto before = OperationCounter::getThreadCounts();
        getppid();
        CALLGRIND_TOGGLE_COLLECT;

        for (auto i = 0; i < numBlocks; ++i)
            way.process (block, numSamples);

        CALLGRIND_TOGGLE_COLLECT;
        getppid();
        const auto after = OperationCounter::getThreadCounts();

        std::printf ("audio_thread %ld\n", (long) gettid());
        std::printf ("blocks %d\n", numBlocks);
        std::printf ("allocations_per_block %.4f\n", (double) (after.allocations - before.allocations) / numBlocks);
        std::printf ("locks_per_block %.4f\n", (double) (after.locks - before.locks) / numBlocks);
        return 0;
    }

    //==============================================================================
    const std::map<int64_t, std::string> parameterFixtures {
        { 10, "vst3/MidiTenParameters.vst3" },
        { 1000, "vst3/ThousandParameters.vst3" },
        { 10000, "vst3/TenThousandParameters.vst3" },
    };

    using Clock = std::chrono::steady_clock;

    /** Wall time of the two phases of opening a project, averaged over the iterations. */
    struct Phases
    {
        double first = 0.0, second = 0.0;
        int count = 0;

        void add (Clock::time_point start, Clock::time_point middle, Clock::time_point end)
        {
            first += std::chrono::duration<double, std::milli> (middle - start).count();
            second += std::chrono::duration<double, std::milli> (end - middle).count();
            ++count;
        }

        void report (benchmark::State& state, const char* firstName, const char* secondName) const
        {
            if (count > 0)
            {
                state.counters[firstName] = first / count;
                state.counters[secondName] = second / count;
            }
        }
    };

    /** Reads every parameter's description, as a DAW does after the list changes. */
    Steinberg::int32 registerParameters (const Vst3Plugin& plugin)
    {
        const auto count = plugin.getParameterCount();
        Vst3Plugin::ParameterInfo info;

        for (Steinberg::int32 i = 0; i < count; ++i)
            plugin.getParameterInfo (i, info);

        return count;
    }

    /** Opening a saved project whose two slots hold plug-ins with this many parameters each:
        Velmarin's restore (loading both, publishing their parameters, rebuilding its tables)
        and the host reading the list it reports.
    */
    void openProjectInVelmarin (benchmark::State& state)
    {
        const auto fixture = pluginPath (parameterFixtures.at (state.range (0)));
        const test::SlotsSetting setting ((int) state.range (1));
        std::string error;
        auto chain = VelmarinChain::open (VELMARIN_BUNDLE, ChainStateBlock::forPlugins (fixture, fixture), bothSlots, sampleRate, 256, error);
        std::vector<std::uint8_t> project;

        if (chain == nullptr || ! chain->save (project, error))
        {
            state.SkipWithError (error.c_str());
            return;
        }

        chain.reset();
        std::shared_ptr<Vst3Module> module = Vst3Module::load (VELMARIN_BUNDLE, error);
        Steinberg::int32 published = 0;
        Phases phases;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto velmarin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);
            state.ResumeTiming();

            const auto start = Clock::now();
            velmarin->setState (project, error);
            const auto restored = Clock::now();
            published = registerParameters (*velmarin);
            phases.add (start, restored, Clock::now());

            state.PauseTiming();
            velmarin.reset();
            state.ResumeTiming();
        }

        state.counters["published"] = published;
        phases.report (state, "restoreMs", "registerMs");
    }

    /** A new instance as a host creates it, and the host reading its list: nothing with slots
        off, the slots and the bypass with them on.
    */
    void createVelmarin (benchmark::State& state)
    {
        const test::SlotsSetting setting ((int) state.range (0));
        std::string error;
        std::shared_ptr<Vst3Module> module = Vst3Module::load (VELMARIN_BUNDLE, error);
        Steinberg::int32 published = 0;

        if (module == nullptr)
        {
            state.SkipWithError (error.c_str());
            return;
        }

        for (auto _ : state)
        {
            auto velmarin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);
            published = registerParameters (*velmarin);

            state.PauseTiming();
            velmarin.reset();
            state.ResumeTiming();
        }

        state.counters["published"] = published;
    }

    /** The same two plug-ins opened directly by the host, which reads both parameter lists. */
    void openPluginsDirectly (benchmark::State& state)
    {
        const auto fixture = pluginPath (parameterFixtures.at (state.range (0)));
        Steinberg::int32 registered = 0;

        Phases phases;

        for (auto _ : state)
        {
            std::string error;
            const auto start = Clock::now();
            auto first = createPlugin (fixture, error);
            auto second = createPlugin (fixture, error);
            const auto created = Clock::now();

            if (first == nullptr || second == nullptr)
            {
                state.SkipWithError (error.c_str());
                return;
            }

            registered = registerParameters (*first) + registerParameters (*second);
            phases.add (start, created, Clock::now());

            state.PauseTiming();
            first.reset();
            second.reset();
            state.ResumeTiming();
        }

        state.counters["published"] = registered;
        phases.report (state, "openMs", "registerMs");
    }
}

BENCHMARK_TEMPLATE (processThroughVst3, DirectChain)->Arg (16)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK_TEMPLATE (processThroughVst3, VelmarinWay)->Arg (16)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK_TEMPLATE (processThroughVst3, VelmarinWithSlots)->Arg (16)->Arg (64)->Arg (256)->Arg (1024);
BENCHMARK (openProjectInVelmarin)->ArgNames ({ "parameters", "slots" })
    ->Args ({ 10, 0 })->Args ({ 10, 2048 })->Args ({ 1000, 0 })->Args ({ 1000, 2048 })->Args ({ 10000, 0 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (createVelmarin)->ArgName ("slots")->Arg (0)->Arg (512)->Arg (2048)->Unit (benchmark::kMillisecond);
BENCHMARK (openPluginsDirectly)->Arg (10)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);

} // namespace velmarin::bench

// velmarin_vst3_bench [benchmark options]
// velmarin_vst3_bench --run-blocks direct|velmarin|velmarin-slots|direct-automated|velmarin-automated BLOCK BLOCKS
// The automated ways send six parameters a new value on every block.
int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);

    if (argc == 5 && std::strcmp (argv[1], "--run-blocks") == 0)
    {
        using namespace velmarin::bench;
        const auto numSamples = std::atoi (argv[3]);
        const auto numBlocks = std::atoi (argv[4]);
        const std::string way (argv[2]);

        if (numSamples <= 0 || numSamples > maxBlockSize || numBlocks <= 0)
            return 2;

        if (way == "direct" || way == "direct-automated")
            return runMarkedBlocks<DirectChain> (numSamples, numBlocks, way == "direct-automated");

        if (way == "velmarin" || way == "velmarin-automated")
            return runMarkedBlocks<VelmarinWay> (numSamples, numBlocks, way == "velmarin-automated");

        if (way == "velmarin-slots")
            return runMarkedBlocks<VelmarinWithSlots> (numSamples, numBlocks, false);

        return 2;
    }
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    velmarin::bench::loadedWay<velmarin::bench::DirectChain>.reset();
    velmarin::bench::loadedWay<velmarin::bench::VelmarinWay>.reset();
    velmarin::bench::loadedWay<velmarin::bench::VelmarinWithSlots>.reset();
    benchmark::Shutdown();
    return 0;
}
