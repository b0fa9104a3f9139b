#pragma once

#include "MidiPhrase.h"
#include "Vst3Plugin.h"
#include "AudioFileWriter.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velmarin::host
{

/** Plays a phrase through a prepared plug-in, block by block from sample 0 with the transport
    running, and writes the stereo output. Nothing depends on the clock, so the same plug-in
    state, phrase and settings always give the same samples.
*/
class PhraseRenderer final
{
public:
    /** Called after every block with the frames written so far and the total. */
    using ProgressCallback = std::function<void (std::uint64_t framesDone, std::uint64_t framesTotal)>;

    /** Renders numFrames frames into writer, which must be open for that many. Events after the
        end are left out. Reports the largest absolute sample value in peak.
    */
    static bool render (Vst3Plugin& plugin, const MidiPhrase& phrase, std::uint64_t numFrames, AudioFileWriter& writer,
                        const ProgressCallback& progress, float& peak, std::string& errorMessage);
};

} // namespace velmarin::host
