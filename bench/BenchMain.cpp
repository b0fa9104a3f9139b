#include "bench/RigCache.h"
#include "chain/PluginCheck.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <csignal>

// Hosting plug-ins needs JUCE's message manager for the whole run, as in a DAW.
int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        velmarin::PluginCheck::setCheckerFile (juce::File (VELMARIN_CHECKER));
        benchmark::RunSpecifiedBenchmarks();
        velmarin::bench::RigCache::clear();
    }

    benchmark::Shutdown();
    return 0;
}
