// Loading a plug-in into a slot, from the file to ready, against the format's own creation of
// the same plug-in from a description it already has: the first load of a file, which runs the
// check in a child process, and a load the check's cache answers.

#include "chain/PluginCheckCache.h"
#include "processor/VelmarinAudioProcessor.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

namespace velmarin::bench
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    struct FormatCase
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::String path;
    };

    // range 0: the VST3 example synth; 1: the VST2 one.
    FormatCase getCase (int64_t index)
    {
        const juce::File plugins (VELMARIN_PLUGINS_DIR);

        if (index == 0)
            return { std::make_unique<juce::VST3PluginFormat>(), plugins.getChildFile ("vst3/ExampleSynth.vst3").getFullPathName() };

        return { std::make_unique<juce::VSTPluginFormat>(), plugins.getChildFile ("vst/ExampleSynth.so").getFullPathName() };
    }

    // The checks' cache of this run only, empty at the start.
    struct RunCache
    {
        RunCache()
        {
            if (const auto* current = std::getenv ("XDG_CACHE_HOME"))
                previous = current;

            folder.createDirectory();
            setenv ("XDG_CACHE_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~RunCache()
        {
            if (previous)
                setenv ("XDG_CACHE_HOME", previous->c_str(), 1);
            else
                unsetenv ("XDG_CACHE_HOME");

            folder.deleteRecursively();
        }

        juce::File folder = juce::File::createTempFile ("bench-cache");
        std::optional<std::string> previous;
    };

    // range 0: the format, as for createInstance; range 1: 0 for a first load, 1 for a cached one.
    void installPlugin (benchmark::State& state)
    {
        const auto path = getCase (state.range (0)).path;
        const auto cached = state.range (1) != 0;
        const RunCache runCache;

        const auto load = [&path] (juce::String& failure)
        {
            auto processor = std::make_unique<VelmarinAudioProcessor>();
            processor->showLoadFailure = [&failure] (const juce::String&, const juce::String& message) { failure = message; };
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            return processor;
        };

        if (cached)
        {
            juce::String failure;
            auto processor = load (failure);
            processor->installPlugin (processor->synthSlot, path);
        }

        for (auto _ : state)
        {
            state.PauseTiming();

            if (! cached)
                PluginCheckCache::getDefaultFile().deleteFile();

            juce::String failure;
            auto processor = load (failure);
            state.ResumeTiming();

            processor->installPlugin (processor->synthSlot, path);

            state.PauseTiming();

            if (! processor->synthSlot.isReady())
                state.SkipWithError (("not loaded: " + failure).toRawUTF8());

            processor.reset();
            state.ResumeTiming();
        }
    }

    void createInstance (benchmark::State& state)
    {
        auto formatCase = getCase (state.range (0));
        juce::OwnedArray<juce::PluginDescription> found;
        formatCase.format->findAllTypesForFile (found, formatCase.path);

        if (found.isEmpty())
        {
            state.SkipWithError ("the example synth was not found");
            return;
        }

        for (auto _ : state)
        {
            juce::String error;
            auto instance = formatCase.format->createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);

            state.PauseTiming();

            if (instance == nullptr)
                state.SkipWithError (error.toRawUTF8());

            instance.reset();
            state.ResumeTiming();
        }
    }
}

BENCHMARK (installPlugin)->ArgNames ({ "vst2", "cached" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (createInstance)->ArgName ("vst2")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

} // namespace velmarin::bench
