#pragma once

#include "bench/AudioPathRig.h"

namespace velmarin::bench
{

/** Keeps every chain a benchmark asked for loaded for the whole run, so that each repetition of
    a case measures the same instances.

    clear() must run while JUCE is still initialised: its hosting layer unloads plug-in modules
    when it shuts down, and the instances must be gone before that.
*/
class RigCache final
{
public:
    static AudioPathRig& get (AudioPathRig::Way way, AudioPathRig::Pair pair, int blockSize, bool midiTraffic);
    static void clear();

    RigCache() = delete;
};

} // namespace velmarin::bench
