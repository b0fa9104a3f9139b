#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

/** Where LV2 plug-ins are installed, as LV2 hosts look for them, and which bundle holds a
    plug-in. Only the bundles' data files are read: no plug-in code runs.
*/
class Lv2Bundles final
{
public:
    /** LV2_PATH's folders when it is set, else ~/.lv2, /usr/local/lib/lv2 and /usr/lib/lv2. */
    static juce::Array<juce::File> getSearchFolders();

    /** The bundles (folders with a manifest) in the search folders, in their order. */
    static juce::Array<juce::File> findAllBundles();

    /** A folder with a manifest, which is how LV2 bundles are told from other folders. */
    static bool isBundle (const juce::File& folder);

    /** Whether the text names a plug-in by URI rather than a file by its path. */
    static bool isPluginUri (const juce::String& text);

    /** The plug-ins of a bundle, described by the LV2 format. A bundle reached through a symbolic
        link is read from where it is, which is where the format knows its plug-ins from.
    */
    static void findPluginsIn (juce::AudioPluginFormat& lv2Format, const juce::File& bundle,
                               juce::OwnedArray<juce::PluginDescription>& found);

    /** The bundle among the search folders' that holds the plug-in with this URI, or none. */
    static juce::File findBundleOf (juce::AudioPluginFormat& lv2Format, const juce::String& uri);
};

} // namespace velmarin
