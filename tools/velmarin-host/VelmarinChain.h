#pragma once

#include "ChainStateBlock.h"
#include "Vst3Plugin.h"

#include <memory>
#include <string>

namespace velmarin::host
{

/** Velmarin with both slots filled, opened the way a DAW opens a saved project.

    The state goes to a first instance, which loads the plug-ins it names; that instance's saved
    state (the first save fixes the sizes of the published blocks) then goes to a fresh instance.
    So the parameters and the sound are those a DAW gets when it reopens the project.
*/
class VelmarinChain final
{
public:
    /** Returns nullptr and a one-line errorMessage when Velmarin does not load, is not Velmarin,
        or leaves a slot empty.
    */
    static std::unique_ptr<VelmarinChain> open (const std::string& bundlePath, const ChainStateBlock& state,
                                                double sampleRate, int blockSize, std::string& errorMessage);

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
