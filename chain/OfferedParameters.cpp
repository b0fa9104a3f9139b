/*
 * Filters a plug-in's parameters once, dropping those isKeptFromHosts rejects, and records for
 * each kept one its index in the plug-in's own list.
 */
#include "chain/OfferedParameters.h"

#include <juce_audio_processors/format_types/juce_VST3HostedParameter.h>

namespace velmarin
{

OfferedParameters::OfferedParameters (const juce::AudioProcessor& plugin)
{
    const auto& parameters = plugin.getParameters();
    offered.reserve ((size_t) parameters.size());

    // Example: with parameters 0 to 4 and parameter 2 hidden, offered holds 0, 1, 3 and 4, and
    // getIndexInPlugin (2) returns 3.
    for (int i = 0; i < parameters.size(); ++i)
        if (! isKeptFromHosts (*parameters[i]))
            offered.push_back ({ parameters[i], i });
}

juce::AudioProcessorParameter& OfferedParameters::getParameter (int offeredIndex) const noexcept
{
    return *offered[(size_t) offeredIndex].parameter;
}

int OfferedParameters::getIndexInPlugin (int offeredIndex) const noexcept
{
    return offered[(size_t) offeredIndex].indexInPlugin;
}

bool OfferedParameters::isKeptFromHosts (const juce::AudioProcessorParameter& parameter)
{
    const auto* vst3 = dynamic_cast<const juce::VST3HostedParameter*> (&parameter);
    // Parameters of other formats fail the cast and are always offered.
    return vst3 != nullptr && (vst3->isHiddenFromHosts() || vst3->isMidiControllerTarget());
}

} // namespace velmarin
