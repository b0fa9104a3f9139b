#pragma once

#include "chain/PluginCheckProcess.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmarin
{

/** What the checker found for each plug-in file, kept in one small file in the user's cache
    folder so that opening a project again does not run the check again.

    An entry holds for the file as it was and for the checker that checked it (Key). A file that
    changes, such as a fixed version installed over a crashing one, is checked again, and so is
    every file once Velmarin (and with it its checker) is updated. A cache file that anyone but
    the user could have written is not read.
*/
class PluginCheckCache final
{
public:
    /** The plug-in file as it is now: its path, size and modification time (for a bundle, those of
        its modules), the checker's size and modification time, and which of the file's plug-ins
        was checked (the checker's arguments after the file, one per line).
    */
    struct Key
    {
        juce::String path;
        juce::int64 size = 0, modified = 0, checkerSize = 0, checkerModified = 0;
        juce::String choice;

        bool operator== (const Key& other) const;
        bool operator!= (const Key& other) const     { return ! operator== (other); }
    };

    static Key keyOf (const juce::File& plugin, const juce::File& checker, const juce::String& choice);

    explicit PluginCheckCache (juce::File cacheFile);

    /** $XDG_CACHE_HOME/Corvanta/Velmarin.checks, or ~/.cache/... when that is not set. */
    static juce::File getDefaultFile();

    /** The entry for the key; with anyChoice, for any choice of the file as the key has it. */
    std::optional<PluginCheckProcess::Result> find (const Key& key, bool anyChoice = false) const;

    /** Replaces the entry for the same choice of the same file; a failed write only costs the next
        load a check.
    */
    void store (const Key& key, const PluginCheckProcess::Result& result) const;

private:
    juce::File file;
};

} // namespace velmarin
