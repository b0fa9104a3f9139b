/*
 * Finds the LV2 bundle that holds a plug-in named by URI. getSearchFolders picks the folders,
 * findAllBundles lists their bundle subfolders in sorted order, and findBundleOf asks the format,
 * through findPluginsIn, for each bundle's plug-ins. It returns the first bundle whose description
 * matches the URI.
 */
#include "chain/Lv2Bundles.h"

#include "resources/ScrambledText.h"

#include <filesystem>

namespace velmarin
{

juce::Array<juce::File> Lv2Bundles::getSearchFolders()
{
    juce::Array<juce::File> folders;
    const auto path = juce::SystemStats::getEnvironmentVariable (VELMARIN_TEXT ("LV2_PATH"), {});

    // A set LV2_PATH replaces the three default folders entirely. Relative entries are skipped and
    // repeats dropped, so "/a:rel:/a" yields only /a.
    if (path.isNotEmpty())
    {
        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
            if (juce::File::isAbsolutePath (folder))
                folders.addIfNotAlreadyThere (juce::File (folder));

        return folders;
    }

    folders.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (VELMARIN_TEXT (".lv2").toString()));
    folders.add (juce::File (VELMARIN_TEXT ("/usr/local/lib/lv2").toString()));
    folders.add (juce::File (VELMARIN_TEXT ("/usr/lib/lv2").toString()));
    return folders;
}

juce::Array<juce::File> Lv2Bundles::findAllBundles()
{
    juce::Array<juce::File> bundles;

    for (const auto& folder : getSearchFolders())
    {
        auto children = folder.findChildFiles (juce::File::findDirectories, false);
        // Sorting fixes the search order, so when two bundles hold the same URI, findBundleOf
        // always returns the same one, the first found.
        children.sort();

        for (const auto& child : children)
            if (isBundle (child))
                bundles.add (child);
    }

    return bundles;
}

bool Lv2Bundles::isBundle (const juce::File& folder)
{
    return folder.isDirectory() && folder.getChildFile (VELMARIN_TEXT ("manifest.ttl").toString()).existsAsFile();
}

bool Lv2Bundles::isPluginUri (const juce::String& text)
{
    // A scheme, then a colon: "http://...", "urn:...". Paths are absolute and start with a slash.
    const auto scheme = text.upToFirstOccurrenceOf (":", false, false);
    // "urn:x" passes with scheme "urn". "/a:b" fails because its scheme "/a" starts with a slash,
    // and a path without a colon fails the first test.
    return text.containsChar (':') && scheme.isNotEmpty() && juce::CharacterFunctions::isLetter (scheme[0])
        && scheme.containsOnly (VELMARIN_TEXT ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.").toString());
}

void Lv2Bundles::findPluginsIn (juce::AudioPluginFormat& lv2Format, const juce::File& bundle,
                                juce::OwnedArray<juce::PluginDescription>& found)
{
    // The format matches a plug-in's bundle by its path; a folder of LV2_PATH often links to one
    // that is installed elsewhere and that the format has loaded from there.
    std::error_code error;
    const auto real = std::filesystem::canonical (bundle.getFullPathName().toStdString(), error);
    // When canonical fails, for example on a missing path, the path is passed on as given.
    lv2Format.findAllTypesForFile (found, error ? bundle.getFullPathName() : juce::String (real.string()));
}

juce::File Lv2Bundles::findBundleOf (juce::AudioPluginFormat& lv2Format, const juce::String& uri)
{
    for (const auto& bundle : findAllBundles())
    {
        juce::OwnedArray<juce::PluginDescription> found;
        findPluginsIn (lv2Format, bundle, found);

        for (const auto* description : found)
            if (description->fileOrIdentifier == uri)
                return bundle;
    }

    // An empty File means no bundle matched; the caller tests for juce::File().
    return {};
}

} // namespace velmarin
