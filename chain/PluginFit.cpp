#include "chain/PluginFit.h"

#include "resources/ScrambledText.h"

namespace velmarin
{

bool PluginFit::mayFill (const juce::PluginDescription& description, bool midiSlot)
{
    return description.isInstrument || (midiSlot && isMidiPlugin (description));
}

bool PluginFit::isLv2 (const juce::PluginDescription& description)
{
    return description.pluginFormatName == VELMARIN_TEXT ("LV2").toString();
}

bool PluginFit::isMidiPlugin (const juce::PluginDescription& description)
{
    // The LV2 hosting names a plug-in's category after its class's label, which the installed LV2
    // core gives as "MIDI" and the one the hosting carries as "MIDI Plugin".
    return isLv2 (description)
        && (description.category == VELMARIN_TEXT ("MIDI Plugin").toString() || description.category == VELMARIN_TEXT ("MIDI").toString());
}

juce::String PluginFit::choiceOf (const juce::PluginDescription& description)
{
    return isLv2 (description) ? description.fileOrIdentifier : description.name;
}

} // namespace velmarin
