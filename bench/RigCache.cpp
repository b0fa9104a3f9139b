/*
 * Keeps one AudioPathRig per combination of way, pair, block size and MIDI traffic in a
 * function-local static map. get builds a rig on the first request and returns that same rig
 * afterwards, including one whose construction recorded an error.
 */
#include "bench/RigCache.h"

#include <map>
#include <tuple>

namespace velmarin::bench
{
namespace
{
    using Key = std::tuple<AudioPathRig::Way, AudioPathRig::Pair, int, bool>;

    std::map<Key, std::unique_ptr<AudioPathRig>>& getRigs()
    {
        static std::map<Key, std::unique_ptr<AudioPathRig>> rigs;
        return rigs;
    }
}

AudioPathRig& RigCache::get (AudioPathRig::Way way, AudioPathRig::Pair pair, int blockSize, bool midiTraffic)
{
    // operator[] inserts an empty pointer on the first lookup of a key, and that empty pointer is
    // what triggers construction.
    auto& rig = getRigs()[{ way, pair, blockSize, midiTraffic }];

    if (rig == nullptr)
        rig = std::make_unique<AudioPathRig> (way, pair, blockSize, midiTraffic);

    return *rig;
}

void RigCache::clear()
{
    getRigs().clear();
}

} // namespace velmarin::bench
