#include "processor/VelmarinAudioProcessor.h"

#include "chain/LoadFailureMessages.h"
#include "chain/Lv2Bundles.h"
#include "chain/PluginCheck.h"
#include "chain/PluginFit.h"

namespace velmarin
{

namespace
{
    // Asks for a stereo main bus and no others, so that the instance fits the chain's buffer.
    // A plug-in that refuses keeps its own layout; the audio path then gives it a buffer of its
    // own channel count.
    void requestStereoLayout (juce::AudioPluginInstance& instance)
    {
        auto layout = instance.getBusesLayout();

        for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
            for (int i = 1; i < buses->size(); ++i)
                buses->getReference (i) = juce::AudioChannelSet::disabled();

        auto withAuxOff = layout;

        for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
            if (! buses->isEmpty() && ! buses->getReference (0).isDisabled())
                buses->getReference (0) = juce::AudioChannelSet::stereo();

        if (! instance.setBusesLayout (layout))
            instance.setBusesLayout (withAuxOff);
    }
}

VelmarinAudioProcessor::LoadResult VelmarinAudioProcessor::loadPluginIntoSlot (HostedSlot& slot, const juce::String& path,
                                                                               const juce::String& pluginName, bool forRestore)
{
    if (path.isEmpty() || isFilled (slot))
        return LoadResult::nothingToDo;

    const auto title = LoadFailureMessages::title();
    auto fail = [this, &title] (const juce::String& message)
    {
        showLoadFailure (title, message);
        return LoadResult::unavailable;
    };
    auto refuse = [this, &title] (const juce::String& message)
    {
        showLoadFailure (title, message);
        return LoadResult::refused;
    };

    // An LV2 plug-in named by its URI alone is looked for where LV2 hosts look; from then on it is
    // the bundle that holds it, and the URI names it within.
    if (Lv2Bundles::isPluginUri (path))
    {
        juce::LV2PluginFormat lv2;
        const auto bundle = Lv2Bundles::findBundleOf (lv2, path);

        if (bundle == juce::File())
            return fail (LoadFailureMessages::noDescription());

        return loadPluginIntoSlot (slot, bundle.getFullPathName(), path, forRestore);
    }

    const juce::File file (path);

    if (! file.exists())
        return fail (LoadFailureMessages::noDescription());

    // The file is opened in a child process first (or was, when the cache knows it): what crashes
    // or hangs there never enters this process.
    const auto check = PluginCheck::check (file, { &slot == &midiSlot, pluginName });

    if (check.fileChanged)
        return fail (LoadFailureMessages::noDescription() + "\n\n" + LoadFailureMessages::changedWhileChecked());

    if (check.verdict != PluginCheckRules::Verdict::reported)
        return fail (LoadFailureMessages::noDescription() + "\n\n" + LoadFailureMessages::keptOut (check.verdict, check.status, check.checker));

    if (! check.foundPlugin)
        return fail (pluginName.isNotEmpty() && ! check.pluginsInFile.empty() ? LoadFailureMessages::notInFile (pluginName)
                                                                               : LoadFailureMessages::noDescription());

    const auto& description = check.description;

    if (description.name.equalsIgnoreCase (LoadFailureMessages::reservedPluginName()))
        return refuse (LoadFailureMessages::reservedName());

    const auto isMidiSlot = &slot == &midiSlot;

    if (! PluginFit::mayFill (description, isMidiSlot))
        return refuse (LoadFailureMessages::notAnInstrument());

    // The LV2 hosting reads every installed bundle's data files when it starts: only for LV2.
    std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
    const auto isLv2 = PluginFit::isLv2 (description);

    if (isLv2)
    {
        formats.push_back (std::make_unique<juce::LV2PluginFormat>());

        // The plug-in the check described must be one of the checked bundle's: finding it there
        // also makes this process's LV2 hosting know the bundle, wherever it is.
        juce::OwnedArray<juce::PluginDescription> inBundle;
        Lv2Bundles::findPluginsIn (*formats.back(), juce::File (path), inBundle);

        if (std::none_of (inBundle.begin(), inBundle.end(),
                          [&description] (const auto* d) { return d->fileOrIdentifier == description.fileOrIdentifier; }))
            return fail (LoadFailureMessages::noDescription() + "\n\n" + LoadFailureMessages::changedWhileChecked());
    }
    else
    {
        formats.push_back (std::make_unique<juce::VSTPluginFormat>());
        formats.push_back (std::make_unique<juce::VST3PluginFormat>());
    }

    juce::AudioPluginFormat* chosenFormat = nullptr;

    for (auto& format : formats)
    {
        if (format->getName() == description.pluginFormatName && format->fileMightContainThisPluginType (description.fileOrIdentifier))
        {
            chosenFormat = format.get();
            break;
        }
    }

    if (chosenFormat == nullptr)
        return fail (LoadFailureMessages::noCompatibleFormat());

    // What the checker's instance could not do, this one would not do either; it is never made.
    if (! check.created)
        return fail (check.creationError.isNotEmpty() ? check.creationError : LoadFailureMessages::creationFailed (description.name));

    if (isMidiSlot && ! check.producesMidi)
        return refuse (LoadFailureMessages::noMidiOutput());

    const auto sampleRate = getSampleRate();
    const auto blockSize = getBlockSize();
    juce::String error;

    // Created once, from the checked description: the formats' own scan would create it again.
    auto instance = chosenFormat->createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        return fail (error.isNotEmpty() ? error : LoadFailureMessages::creationFailed (description.name));

    requestStereoLayout (*instance);
    const auto isVst3 = dynamic_cast<juce::VST3PluginFormat*> (chosenFormat) != nullptr;

    if (isVst3)
        hostedCallsLockMessageManager.store (true, std::memory_order_release);

    // Creating the instance may wait for the message thread, so only the installation takes turns
    // with the host's prepareToPlay and with saves.
    const ScopedSlotLock sl (*this);

    if (slot.instance != nullptr)
        return LoadResult::nothingToDo;

    slot.instance = std::move (instance);
    slot.pluginPath = path;

    // The project names the plug-in of a file that holds several, so that it reopens the same one,
    // and an LV2 plug-in always, by its URI.
    slot.pluginName = isLv2 || check.pluginsInFile.size() > 1 ? PluginFit::choiceOf (description) : juce::String();

    // Saved from now on as the restore's project has it, until the second phase hands it over;
    // a plug-in the user chose instead of a missing one takes its place in the project.
    slot.awaitsRestoredState = forRestore && slot.missingPluginPath.isNotEmpty();

    if (! forRestore)
    {
        slot.missingPluginPath.clear();
        slot.missingPluginName.clear();
        slot.missingPluginState.clear();
    }

    slot.takesHostProcessContext = isVst3;

    slot.instance->setPlayHead (&partPlayHead);
    slot.instance->prepareToPlay (sampleRate, blockSize);
    slot.instance->releaseResources();
    return LoadResult::loaded;
}

bool VelmarinAudioProcessor::isFilled (HostedSlot& slot)
{
    // A restore on another thread may be installing an instance right now; once there, it stays.
    const ScopedSlotLock sl (*this);
    return slot.instance != nullptr;
}

void VelmarinAudioProcessor::prepareSlot (HostedSlot& slot)
{
    const ScopedSlotLock sl (*this);

    if (slot.instance == nullptr)
        return;

    const auto sampleRate = getSampleRate();
    const auto blockSize = getBlockSize();

    // Preparing again what the audio thread may be running would pull its buffers from under
    // it; an unchanged, ready slot has nothing to gain from it.
    if (slot.isReady())
    {
        if (slot.preparedSampleRate == sampleRate && slot.preparedBlockSize == blockSize)
            return;

        slot.takeOutOfChain();
    }

    prepareInstance (slot, sampleRate, blockSize);
    slot.markReady();
}

void VelmarinAudioProcessor::installPlugin (HostedSlot& slot, const juce::String& path, const juce::String& pluginName)
{
    loadPluginIntoSlot (slot, path, pluginName);
    prepareSlot (slot);
    bindAutomationSlots (false);

    if (isFilled (slot) && mainEditor != nullptr && slot.editor == nullptr)
        slot.editor = slot.instance->createEditor();
}

} // namespace velmarin
