#include "chain/PluginCheckCache.h"

#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    struct Identity
    {
        juce::String path;
        juce::int64 size = 0, modified = 0;
    };

    // A bundle's folder keeps its time when the module inside is replaced; its modules do not.
    Identity identify (const juce::File& plugin)
    {
        Identity identity { plugin.getFullPathName() };
        juce::Array<juce::File> files;

        if (plugin.isDirectory())
        {
            for (const auto& architecture : plugin.getChildFile (VELMARIN_TEXT ("Contents").toString())
                                                  .findChildFiles (juce::File::findDirectories, false, VELMARIN_TEXT ("*-linux")))
                files.addArray (architecture.findChildFiles (juce::File::findFiles, false));
        }
        else
        {
            files.add (plugin);
        }

        for (const auto& file : files)
        {
            identity.size += file.getSize();
            identity.modified = juce::jmax (identity.modified, file.getLastModificationTime().toMilliseconds());
        }

        return identity;
    }

    bool matches (const juce::XmlElement& entry, const Identity& identity)
    {
        return entry.getStringAttribute (VELMARIN_TEXT ("path")) == identity.path
            && entry.getStringAttribute (VELMARIN_TEXT ("size")).getLargeIntValue() == identity.size
            && entry.getStringAttribute (VELMARIN_TEXT ("modified")).getLargeIntValue() == identity.modified;
    }

    // Instances on several threads check at once; each read and rewrite of the file takes turns.
    juce::CriticalSection& fileLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    std::unique_ptr<juce::XmlElement> readEntries (const juce::File& file)
    {
        auto entries = juce::parseXMLIfTagMatches (file, VELMARIN_TEXT ("PluginChecks").toString());
        return entries != nullptr ? std::move (entries) : std::make_unique<juce::XmlElement> (VELMARIN_TEXT ("PluginChecks").toString());
    }
}

PluginCheckCache::PluginCheckCache (juce::File cacheFile)
    : file (std::move (cacheFile))
{
}

juce::File PluginCheckCache::getDefaultFile()
{
    // XDG_CACHE_HOME when it is set, as the freedesktop rules say, else ~/.cache.
    const auto cacheHome = juce::SystemStats::getEnvironmentVariable (VELMARIN_TEXT ("XDG_CACHE_HOME"), {});
    const auto folder = juce::File::isAbsolutePath (cacheHome)
                            ? juce::File (cacheHome)
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (VELMARIN_TEXT (".cache").toString());

    return folder.getChildFile (VELMARIN_TEXT ("Corvanta").toString()).getChildFile (VELMARIN_TEXT ("Velmarin.checks").toString());
}

std::optional<PluginCheckProcess::Result> PluginCheckCache::find (const juce::File& plugin) const
{
    const auto identity = identify (plugin);
    const juce::ScopedLock sl (fileLock());
    const auto entries = readEntries (file);

    for (const auto* entry : entries->getChildIterator())
    {
        if (! matches (*entry, identity))
            continue;

        PluginCheckProcess::Result result;
        result.ending = (PluginCheckProcess::Ending) juce::jlimit ((int) PluginCheckProcess::Ending::finished,
                                                                   (int) PluginCheckProcess::Ending::crashed,
                                                                   entry->getIntAttribute (VELMARIN_TEXT ("ending")));
        result.status = entry->getIntAttribute (VELMARIN_TEXT ("status"));
        result.report = entry->getAllSubText().toStdString();
        return result;
    }

    return std::nullopt;
}

void PluginCheckCache::store (const juce::File& plugin, const PluginCheckProcess::Result& result) const
{
    const auto identity = identify (plugin);
    const juce::ScopedLock sl (fileLock());
    auto entries = readEntries (file);

    for (auto* entry = entries->getFirstChildElement(); entry != nullptr;)
    {
        auto* next = entry->getNextElement();

        if (entry->getStringAttribute (VELMARIN_TEXT ("path")) == identity.path)
            entries->removeChildElement (entry, true);

        entry = next;
    }

    auto* entry = entries->createNewChildElement (VELMARIN_TEXT ("Check").toString());
    entry->setAttribute (VELMARIN_TEXT ("path"), identity.path);
    entry->setAttribute (VELMARIN_TEXT ("size"), juce::String (identity.size));
    entry->setAttribute (VELMARIN_TEXT ("modified"), juce::String (identity.modified));
    entry->setAttribute (VELMARIN_TEXT ("ending"), (int) result.ending);
    entry->setAttribute (VELMARIN_TEXT ("status"), result.status);
    entry->addTextElement (juce::String::fromUTF8 (result.report.data(), (int) result.report.size()));

    // Written beside the old file and renamed over it, so that a reader never sees half a file.
    file.getParentDirectory().createDirectory();
    entries->writeTo (file);
}

} // namespace velmarin
