#include "chain/PluginCheck.h"

#include "chain/PluginCheckCache.h"
#include "resources/ScrambledText.h"

#include <csignal>
#include <future>
#include <map>
#include <mutex>

namespace velmarin
{

namespace
{
    juce::CriticalSection checkerFileLock;
    juce::File checkerFileSet;

    // The checks running in this process, one per checker and file, so that parallel restores of
    // one plug-in wait for one checker rather than each starting its own.
    struct ChecksInProgress
    {
        std::mutex lock;
        std::map<juce::String, std::shared_future<PluginCheck::Result>> checks;
    };

    PluginCheck::Result readReport (const PluginCheckProcess::Result& process, const juce::File& plugin, const juce::File& checker)
    {
        PluginCheck::Result result;
        result.verdict = PluginCheckRules::judge (process);
        result.status = process.status;
        result.checker = checker.getFullPathName();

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

        // The loading creates the plug-in from the description's file, which must be the one checked.
        if (juce::File (result.description.fileOrIdentifier) != plugin)
        {
            result.fileChanged = true;
            return result;
        }

        result.foundPlugin = true;
        result.creationError = values[VELMARIN_TEXT ("error").toString()];
        result.created = values.containsKey (VELMARIN_TEXT ("midiOutput").toString());
        result.producesMidi = values[VELMARIN_TEXT ("midiOutput").toString()] == "1";
        return result;
    }

    // Only what the file alone decides is kept: it was created, or it crashed. Anything else can
    // change while the file does not (a library it needs installed, a busy machine, a kill from
    // outside such as the out-of-memory killer's) and is checked again at the next load.
    bool isDecidedByTheFile (const PluginCheck::Result& result)
    {
        return (result.verdict == PluginCheckRules::Verdict::reported && result.created && ! result.fileChanged)
            || (result.verdict == PluginCheckRules::Verdict::crashed && result.status != SIGKILL);
    }

    PluginCheck::Result checkNow (const juce::File& plugin, const juce::File& checker)
    {
        const PluginCheckCache cache (PluginCheckCache::getDefaultFile());
        const auto before = PluginCheckCache::keyOf (plugin, checker);

        // An entry about another file says nothing about this one, which is then checked.
        if (const auto cached = cache.find (before))
            if (auto result = readReport (*cached, plugin, checker); ! result.fileChanged)
                return result;

        const auto process = PluginCheckProcess::run (checker.getFullPathName().toStdString(),
                                                      plugin.getFullPathName().toStdString(),
                                                      PluginCheckRules::timeLimitSeconds * 1000);
        auto result = readReport (process, plugin, checker);

        // A file replaced during the check may be neither of the versions the checker saw.
        if (PluginCheckCache::keyOf (plugin, checker) != before)
            result.fileChanged = true;
        else if (isDecidedByTheFile (result))
            cache.store (before, process);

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
    const auto checker = getCheckerFile();
    const juce::SharedResourcePointer<ChecksInProgress> inProgress;
    const auto key = checker.getFullPathName() + "\n" + plugin.getFullPathName();
    std::promise<Result> ours;
    std::shared_future<Result> running;

    {
        const std::scoped_lock sl (inProgress->lock);
        const auto [position, isNew] = inProgress->checks.try_emplace (key);

        if (isNew)
            position->second = ours.get_future().share();
        else
            running = position->second;
    }

    if (running.valid())
        return running.get();

    auto result = checkNow (plugin, checker);
    ours.set_value (result);

    const std::scoped_lock sl (inProgress->lock);
    inProgress->checks.erase (key);
    return result;
}

} // namespace velmarin
