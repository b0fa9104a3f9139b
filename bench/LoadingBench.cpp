// Loading a plug-in into a slot, from the file to ready, against the format's own creation of
// the same plug-in from a description it already has.

#include "processor/VelmarinAudioProcessor.h"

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

    void installPlugin (benchmark::State& state)
    {
        const auto path = getCase (state.range (0)).path;

        for (auto _ : state)
        {
            state.PauseTiming();
            auto processor = std::make_unique<VelmarinAudioProcessor>();
            juce::String failure;
            processor->showLoadFailure = [&failure] (const juce::String&, const juce::String& message) { failure = message; };
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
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

BENCHMARK (installPlugin)->ArgName ("vst2")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (createInstance)->ArgName ("vst2")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

} // namespace velmarin::bench
