#include "chain/PluginCheck.h"

#include "chain/PluginCheckCache.h"
#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    juce::CriticalSection checkerFileLock;
    juce::File checkerFileSet;

    PluginCheck::Result readReport (const PluginCheckProcess::Result& process)
    {
        PluginCheck::Result result;
        result.verdict = PluginCheckRules::judge (process);
        result.status = process.status;

        // Only a whole report tells the plug-in's story.
        if (result.verdict != PluginCheckRules::Verdict::reported)
            return result;

        auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (process.report.data(), (int) process.report.size()));
        lines.removeEmptyStrings();

        juce::StringPairArray values;

        for (const auto& line : lines)
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

        const auto descriptionXml = juce::parseXML (values[VELMARIN_TEXT ("description").toString()]);

        if (descriptionXml == nullptr || ! result.description.loadFromXml (*descriptionXml))
            return result;

        result.foundPlugin = true;
        result.creationError = values[VELMARIN_TEXT ("error").toString()];
        result.created = values.containsKey (VELMARIN_TEXT ("midiOutput").toString());
        result.producesMidi = values[VELMARIN_TEXT ("midiOutput").toString()] == "1";
        return result;
    }
}

juce::File PluginCheck::getCheckerFile()
{
    {
        const juce::ScopedLock sl (checkerFileLock);

        if (checkerFileSet != juce::File())
            return checkerFileSet;
    }

    // In a plug-in this is the module's own file, in its bundle's architecture folder.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
               .getSiblingFile (VELMARIN_TEXT ("velmarin-check").toString());
}

void PluginCheck::setCheckerFile (const juce::File& checker)
{
    const juce::ScopedLock sl (checkerFileLock);
    checkerFileSet = checker;
}

PluginCheck::Result PluginCheck::check (const juce::File& plugin)
{
    const PluginCheckCache cache (PluginCheckCache::getDefaultFile());

    if (const auto cached = cache.find (plugin))
        return readReport (*cached);

    const auto process = PluginCheckProcess::run (getCheckerFile().getFullPathName().toStdString(),
                                                  plugin.getFullPathName().toStdString(),
                                                  PluginCheckRules::timeLimitSeconds * 1000);

    // A checker that could not start says nothing about the plug-in; a time-out may be a busy
    // machine or a plug-in that loads a large library, and is tried again the next time.
    if (process.ending != PluginCheckProcess::Ending::notStarted && process.ending != PluginCheckProcess::Ending::timedOut)
        cache.store (plugin, process);

    return readReport (process);
}

} // namespace velmarin
