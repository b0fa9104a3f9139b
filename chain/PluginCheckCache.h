#pragma once

#include "chain/PluginCheckProcess.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmarin
{

/** What the checker found for each plug-in file, kept in one small file in the user's cache
    folder so that opening a project again does not run the check again.

    An entry holds for the file as it was: its path, size and modification time (for a bundle,
    those of its modules). A file that changes, such as a fixed version installed over a crashing
    one, is checked again.
*/
class PluginCheckCache final
{
public:
    explicit PluginCheckCache (juce::File cacheFile);

    /** $XDG_CACHE_HOME/Corvanta/Velmarin.checks, or ~/.cache/... when that is not set. */
    static juce::File getDefaultFile();

    std::optional<PluginCheckProcess::Result> find (const juce::File& plugin) const;

    /** Replaces the plug-in's entry; a failed write only costs the next load a check. */
    void store (const juce::File& plugin, const PluginCheckProcess::Result& result) const;

private:
    juce::File file;
};

} // namespace velmarin
