#pragma once

#include "ChainStateBlock.h"
#include "SlotPluginCheck.h"
#include "Vst3Plugin.h"

#include <memory>
#include <string>
#include <vector>

namespace velmarin::host
{

/** Velmarin with its chain, opened the way a DAW opens a saved project.

    The state goes to a first instance, which loads the plug-ins it names; that instance's saved
    state (the first save fixes the sizes of the published blocks) then goes to a fresh instance.
    So the parameters and the sound are those a DAW gets when it reopens the project.
*/
class VelmarinChain final
{
public:
    /** Returns nullptr and a one-line errorMessage when Velmarin does not load, is not Velmarin,
        or leaves one of slotsToFill empty. The other slots' plug-ins are known not to load; the
        chain plays without them, as a DAW's does.
    */
    static std::unique_ptr<VelmarinChain> open (const std::string& bundlePath, const ChainStateBlock& state,
                                                const std::vector<SlotPluginCheck::Slot>& slotsToFill,
                                                double sampleRate, int blockSize, std::string& errorMessage);

    /** Velmarin's module, or nullptr and a one-line errorMessage when it does not load or is not
        Velmarin.
    */
    static std::shared_ptr<Vst3Module> loadVelmarin (const std::string& bundlePath, std::string& errorMessage);

    /** The plug-in checker that ships in Velmarin's bundle, beside its module. */
    static std::string findPluginCheck (const Vst3Module& velmarin);

    /** The reopened instance, prepared for the rate and block size given to open(). */
    Vst3Plugin& getPlugin() noexcept    { return *plugin; }

    /** IComponent::getState of the reopened instance: what a DAW stores in the project. */
    bool save (std::vector<std::uint8_t>& destData, std::string& errorMessage) const;

private:
    explicit VelmarinChain (std::unique_ptr<Vst3Plugin> reopened);

    static std::unique_ptr<Vst3Plugin> createInstance (const std::shared_ptr<Vst3Module>& module, const std::vector<std::uint8_t>& state,
                                                       double sampleRate, int blockSize, std::string& errorMessage);

    std::unique_ptr<Vst3Plugin> plugin;
};

} // namespace velmarin::host
