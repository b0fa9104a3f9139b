/*
 * Opens Velmarin's own VST3 with a saved chain and confirms that the requested slots really
 * filled. open loads the module, creates a first instance that is prepared and then given the
 * state, saves its state back and checks the saved state for each requested slot. A second
 * instance is then created from those saved bytes and kept as the chain. The first instance lives
 * only inside a block, so it is gone before the second is made, and save reads the kept instance's
 * state.
 */
#include "VelmarinChain.h"

#include <algorithm>
#include <filesystem>

namespace velmarin::host
{

namespace
{
    constexpr const char* pluginName = "Velmarin";

    // A filled slot is saved with its plug-in's state and the block size fixed by the first save.
    std::string findEmptySlot (const ChainStateBlock& requested, const ChainStateBlock& saved,
                               const std::vector<SlotPluginCheck::Slot>& slotsToFill)
    {
        struct SlotAttributes
        {
            SlotPluginCheck::Slot slot;
            const char* file;
            const char* data;
            const char* capacity;
        };

        const SlotAttributes slots[] {
            { SlotPluginCheck::Slot::midi, ChainStateBlock::midiFile, ChainStateBlock::midiData, ChainStateBlock::midiCapacity },
            { SlotPluginCheck::Slot::synth, ChainStateBlock::synthFile, ChainStateBlock::synthData, ChainStateBlock::synthCapacity },
        };

        // Slots are tested in the fixed order MIDI then synth, and only those in slotsToFill, so
        // the message names the first unfilled one; an empty result means all are filled.
        for (const auto& s : slots)
        {
            if (std::find (slotsToFill.begin(), slotsToFill.end(), s.slot) == slotsToFill.end())
                continue;

            // A slot counts as filled only when the saved state has its file attribute, a
            // non-empty data attribute and a capacity above zero; what Velmarin saved is tested,
            // not what was asked.
            const auto filled = saved.getAttribute (s.file).has_value()
                             && ! saved.getAttribute (s.data).value_or ("").empty()
                             && saved.getCapacity (s.capacity) > 0;

            // The file name comes from the requested state, or (none) when the request had none.
            if (! filled)
                return "the " + SlotPluginCheck::describe (s.slot) + " " + requested.getAttribute (s.file).value_or ("(none)")
                     + " did not load: Velmarin left its slot empty";
        }

        return {};
    }
}

VelmarinChain::VelmarinChain (std::unique_ptr<Vst3Plugin> reopened)
    : plugin (std::move (reopened))
{
}

std::unique_ptr<Vst3Plugin> VelmarinChain::createInstance (const std::shared_ptr<Vst3Module>& module, const std::vector<std::uint8_t>& state,
                                                           double sampleRate, int blockSize, std::string& errorMessage)
{
    std::string error;
    auto instance = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);

    if (instance == nullptr)
    {
        errorMessage = "Velmarin could not be started: " + error;
        return nullptr;
    }

    // Prepared before the state arrives, so that the plug-ins it loads start at the render's settings.
    if (! instance->prepare (sampleRate, blockSize, error))
    {
        errorMessage = "Velmarin could not be prepared for " + std::to_string ((int) sampleRate) + " Hz and blocks of "
                     + std::to_string (blockSize) + " samples: " + error;
        return nullptr;
    }

    if (! instance->setState (state, error))
    {
        errorMessage = "Velmarin refused the chain's state: " + error;
        return nullptr;
    }

    return instance;
}

std::shared_ptr<Vst3Module> VelmarinChain::loadVelmarin (const std::string& bundlePath, std::string& errorMessage)
{
    std::string error;
    std::shared_ptr<Vst3Module> module = Vst3Module::load (bundlePath, error);

    if (module == nullptr)
    {
        errorMessage = "cannot load Velmarin from " + bundlePath + " (" + error + "); scripts/setup.sh installs it";
        return nullptr;
    }

    const auto classIndex = module->findFirstClassIndex (kVstAudioEffectClass);

    // The module's first audio class must be named exactly Velmarin, with case; a module with no
    // audio class fails the same way.
    if (classIndex < 0 || module->getClassInfos()[(std::size_t) classIndex].name != pluginName)
    {
        errorMessage = bundlePath + " is not Velmarin";
        return nullptr;
    }

    return module;
}

std::string VelmarinChain::findPluginCheck (const Vst3Module& velmarin)
{
    // The checker is looked for beside Velmarin's library file: /a/b/lib.so gives
    // /a/b/velmarin-check.
    return (std::filesystem::path (velmarin.getLibraryPath()).parent_path() / "velmarin-check").string();
}

std::unique_ptr<VelmarinChain> VelmarinChain::open (const std::string& bundlePath, const ChainStateBlock& state,
                                                    const std::vector<SlotPluginCheck::Slot>& slotsToFill,
                                                    double sampleRate, int blockSize, std::string& errorMessage)
{
    std::string error;
    const auto module = loadVelmarin (bundlePath, errorMessage);

    if (module == nullptr)
        return nullptr;

    std::vector<std::uint8_t> saved;

    {
        // Scoped so the first instance is destroyed before the reopened one is created.
        auto first = createInstance (module, state.getBytes(), sampleRate, blockSize, errorMessage);

        if (first == nullptr)
            return nullptr;

        // The saved bytes, not the requested ones, are what the second instance opens, so the
        // chain kept is the one Velmarin wrote itself.
        if (! first->getState (saved, error))
        {
            errorMessage = "Velmarin could not save the chain: " + error;
            return nullptr;
        }

        // Set to the empty string when every slot is filled, which clears any earlier value.
        errorMessage = findEmptySlot (state, ChainStateBlock (saved), slotsToFill);

        if (! errorMessage.empty())
            return nullptr;
    }

    auto reopened = createInstance (module, saved, sampleRate, blockSize, errorMessage);

    if (reopened == nullptr)
        return nullptr;

    // Velmarin publishes its blocks only when both of its plug-ins are there.
    if (slotsToFill.size() == 2 && reopened->getParameterCount() == 0)
    {
        errorMessage = "Velmarin published no parameters when it reopened the saved chain";
        return nullptr;
    }

    return std::unique_ptr<VelmarinChain> (new VelmarinChain (std::move (reopened)));
}

bool VelmarinChain::save (std::vector<std::uint8_t>& destData, std::string& errorMessage) const
{
    std::string error;

    // destData is filled by getState; on failure the message gains context and false is returned.
    if (plugin->getState (destData, error))
        return true;

    errorMessage = "Velmarin could not save the chain: " + error;
    return false;
}

} // namespace velmarin::host
