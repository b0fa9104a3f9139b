#include "processor/AutomationSettings.h"

#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    juce::String slotsKey()         { return VELMARIN_TEXT ("automationSlots"); }
    juce::String automaticValue()   { return VELMARIN_TEXT ("automatic"); }

    // The file is named in full, so only the format is left to choose.
    juce::PropertiesFile::Options xmlFormat()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }
}

juce::File AutomationSettings::getFile()
{
    // The user's configuration folder: XDG_CONFIG_HOME when it is set, as the freedesktop rules
    // say, else JUCE's user application data folder (~/.config).
    const auto configHome = juce::SystemStats::getEnvironmentVariable (VELMARIN_TEXT ("XDG_CONFIG_HOME"), {});
    const auto folder = juce::File::isAbsolutePath (configHome) ? juce::File (configHome)
                                                                : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    return folder.getChildFile (VELMARIN_TEXT ("Corvanta").toString())
                 .getChildFile (VELMARIN_TEXT ("Velmarin.settings").toString());
}

int AutomationSettings::readSlotCount()
{
    const juce::PropertiesFile settings (getFile(), xmlFormat());
    const auto value = settings.getValue (slotsKey()).trim();

    // Only a plain number is a choice; anything else leaves it to the host.
    if (value.isEmpty() || ! value.containsOnly (VELMARIN_TEXT ("0123456789")))
        return automatic;

    // A number too long for an int means as many as there can be, not whatever it wraps to.
    const auto digits = value.trimCharactersAtStart (VELMARIN_TEXT ("0"));

    if (digits.length() > 9)
        return maximumSlotCount;

    return juce::jlimit (0, maximumSlotCount, digits.getIntValue());
}

bool AutomationSettings::writeSlotCount (int slotCount)
{
    juce::PropertiesFile settings (getFile(), xmlFormat());

    if (slotCount == automatic)
        settings.setValue (slotsKey(), automaticValue());
    else
        settings.setValue (slotsKey(), juce::jlimit (0, maximumSlotCount, slotCount));

    return settings.saveIfNeeded();
}

int AutomationSettings::slotCountInHost (int chosenSlotCount, bool hostReadsParameterListAgain) noexcept
{
    if (chosenSlotCount != automatic)
        return chosenSlotCount;

    return hostReadsParameterListAgain ? 0 : automaticSlotCount;
}

} // namespace velmarin
