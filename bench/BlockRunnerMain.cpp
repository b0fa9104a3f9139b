// velmarin-block-runner WAY PAIR BLOCK MIDI BLOCKS
//
// Runs one chain of AudioPathRig on an audio thread of its own: some blocks to warm up, then
// BLOCKS measured blocks. Prints what the audio thread did per measured block (heap allocations
// and mutex locks, hosted plug-ins included) and the thread's id, and marks the measured blocks
// for outside tools: callgrind collects only between the marks (run it with
// --collect-atstart=no), and the thread calls getppid() right before and right after them, so
// that a system-call trace can be cut to exactly those blocks.

#include "bench/AudioPathRig.h"
#include "bench/OperationCounter.h"
#include "chain/PluginCheck.h"

#include <valgrind/callgrind.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
    int parseChoice (const char* text, std::initializer_list<const char*> choices)
    {
        auto index = 0;

        for (auto* choice : choices)
        {
            if (std::strcmp (text, choice) == 0)
                return index;

            ++index;
        }

        return -1;
    }
}

int main (int argc, char** argv)
{
    using velmarin::bench::AudioPathRig;
    using velmarin::bench::OperationCounter;

    std::signal (SIGPIPE, SIG_IGN);

    if (argc != 6)
    {
        std::fprintf (stderr, "usage: velmarin-block-runner floor|velmarin|graph examples|near-zero|lv2 BLOCK MIDI(0|1) BLOCKS\n");
        return 2;
    }

    const auto way = parseChoice (argv[1], { "floor", "velmarin", "graph" });
    const auto pair = parseChoice (argv[2], { "examples", "near-zero", "lv2" });
    const auto blockSize = std::atoi (argv[3]);
    const auto midiTraffic = std::atoi (argv[4]) != 0;
    const auto numBlocks = std::atoi (argv[5]);

    if (way < 0 || pair < 0 || blockSize <= 0 || numBlocks <= 0)
    {
        std::fprintf (stderr, "velmarin-block-runner: bad arguments\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    velmarin::PluginCheck::setCheckerFile (juce::File (VELMARIN_CHECKER));
    AudioPathRig rig ((AudioPathRig::Way) way, (AudioPathRig::Pair) pair, blockSize, midiTraffic);

    if (rig.getError().isNotEmpty())
    {
        std::fprintf (stderr, "velmarin-block-runner: %s\n", rig.getError().toRawUTF8());
        return 1;
    }

    velmarin::bench::OperationCounts before, after;
    long threadId = 0;
    float peak = 0.0f;

    std::thread audioThread ([&]
    {
        threadId = (long) syscall (SYS_gettid);

        for (auto i = 0; i < 64; ++i)
            rig.processBlock();

        before = OperationCounter::getThreadCounts();
        getppid();
        CALLGRIND_TOGGLE_COLLECT;

        for (auto i = 0; i < numBlocks; ++i)
        {
            rig.processBlock();
            peak = std::max (peak, rig.getLastPeak());
        }

        CALLGRIND_TOGGLE_COLLECT;
        getppid();
        after = OperationCounter::getThreadCounts();
    });

    audioThread.join();

    std::printf ("audio_thread %ld\n", threadId);
    std::printf ("blocks %d\n", numBlocks);
    std::printf ("allocations_per_block %.4f\n", (double) (after.allocations - before.allocations) / numBlocks);
    std::printf ("locks_per_block %.4f\n", (double) (after.locks - before.locks) / numBlocks);
    std::printf ("peak %.4f\n", (double) peak);
    return 0;
}
