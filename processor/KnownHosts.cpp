#include "processor/KnownHosts.h"

#include "resources/ScrambledText.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

bool KnownHosts::readsParameterListAgain (const juce::String& hostName)
{
    // The Linux hosts known to read the list again when asked, by the start of the name they
    // report. Every host not listed here (Ardour, Bitwig, hosts built on JUCE, hosts we have
    // never seen) is taken to read it once.
    const juce::String rereadingHosts[] {
        VELMARIN_TEXT ("REAPER"),        // re-reads titles and the count on a restart (public reports)
        VELMARIN_TEXT ("Velmarin Host"), // velmarin-host lists the parameters after the restore it runs
    };

    for (const auto& name : rereadingHosts)
        if (hostName.trimStart().startsWithIgnoreCase (name))
            return true;

    // A host that reports no name, or a generic one, may still be known by its process.
    return juce::PluginHostType().isReaper();
}

} // namespace velmarin
