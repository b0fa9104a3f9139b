#include "chain/PluginCheck.h"

#include "chain/PluginCheckCache.h"
#include "chain/PluginFit.h"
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
        const auto pluginKey = VELMARIN_TEXT ("plugin").toString();

        for (const auto& line : lines)
        {
            const auto key = line.upToFirstOccurrenceOf ("=", false, false);
            const auto value = line.fromFirstOccurrenceOf ("=", false, false);

            if (key == pluginKey)
            {
                const auto fields = juce::StringArray::fromTokens (value, "\t", {});

                if (fields.size() == 3)
                    result.pluginsInFile.push_back ({ fields[2], fields[1], fields[0][0] == '1', fields[0][1] == '1' });
            }
            else
                values.set (key, value);
        }

        const auto descriptionXml = juce::parseXML (values[VELMARIN_TEXT ("description").toString()]);

        if (descriptionXml == nullptr || ! result.description.loadFromXml (*descriptionXml))
            return result;

        // The loading creates the plug-in from the description's file, which must be the one checked.
        // An LV2 plug-in is described by its URI; the loading finds it in the checked bundle again.
        if (! PluginFit::isLv2 (result.description) && juce::File (result.description.fileOrIdentifier) != plugin)
        {
            result.fileChanged = true;
            return result;
        }

        result.foundPlugin = true;
        result.creationError = values[VELMARIN_TEXT ("error").toString()];
        result.created = values.containsKey (VELMARIN_TEXT ("midiOutput").toString());
        result.producesMidi = values[VELMARIN_TEXT ("midiOutput").toString()] == "1";
        result.isMidiPlugin = values[VELMARIN_TEXT ("midiPlugin").toString()] == "1";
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

    PluginCheck::Result checkNow (const juce::File& plugin, const PluginCheck::Choice& choice, const juce::File& checker)
    {
        const PluginCheckCache cache (PluginCheckCache::getDefaultFile());
        juce::StringArray arguments;

        for (const auto& argument : PluginCheck::argumentsFor (choice))
            arguments.add (juce::String::fromUTF8 (argument.c_str()));

        const auto before = PluginCheckCache::keyOf (plugin, checker, arguments.joinIntoString ("\n"));

        // An entry about another file says nothing about this one, which is then checked.
        if (const auto cached = cache.find (before))
            if (auto result = readReport (*cached, plugin, checker); ! result.fileChanged)
                return result;

        const auto process = PluginCheckProcess::run (checker.getFullPathName().toStdString(),
                                                      plugin.getFullPathName().toStdString(),
                                                      PluginCheckRules::timeLimitSeconds * 1000,
                                                      PluginCheck::argumentsFor (choice));
        auto result = readReport (process, plugin, checker);

        // A file replaced during the check may be neither of the versions the checker saw.
        if (PluginCheckCache::keyOf (plugin, checker, before.choice) != before)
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

std::optional<std::vector<PluginCheck::ListedPlugin>> PluginCheck::findListed (const juce::File& plugin)
{
    const auto checker = getCheckerFile();
    const PluginCheckCache cache (PluginCheckCache::getDefaultFile());

    if (const auto cached = cache.find (PluginCheckCache::keyOf (plugin, checker, {}), true))
        if (auto result = readReport (*cached, plugin, checker); ! result.pluginsInFile.empty())
            return std::move (result.pluginsInFile);

    return std::nullopt;
}

std::vector<std::string> PluginCheck::argumentsFor (const Choice& choice)
{
    std::vector<std::string> arguments { choice.forMidiSlot ? VELMARIN_TEXT ("midi").toString().toStdString()
                                                            : VELMARIN_TEXT ("synth").toString().toStdString() };

    if (choice.pluginName.isNotEmpty())
        arguments.push_back (choice.pluginName.toStdString());

    return arguments;
}

PluginCheck::Result PluginCheck::check (const juce::File& plugin, const Choice& choice)
{
    const auto checker = getCheckerFile();
    const juce::SharedResourcePointer<ChecksInProgress> inProgress;
    auto key = checker.getFullPathName() + "\n" + plugin.getFullPathName();

    for (const auto& argument : argumentsFor (choice))
        key << "\n" << juce::String::fromUTF8 (argument.c_str());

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

    auto result = checkNow (plugin, choice, checker);
    ours.set_value (result);

    const std::scoped_lock sl (inProgress->lock);
    inProgress->checks.erase (key);
    return result;
}

} // namespace velmarin
