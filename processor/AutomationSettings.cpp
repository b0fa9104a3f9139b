#include "processor/AutomationSettings.h"

#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    juce::String slotsKey()     { return VELMARIN_TEXT ("automationSlots"); }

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
    return juce::jlimit (0, maximumSlotCount, settings.getIntValue (slotsKey(), 0));
}

bool AutomationSettings::writeSlotCount (int slotCount)
{
    juce::PropertiesFile settings (getFile(), xmlFormat());
    settings.setValue (slotsKey(), juce::jlimit (0, maximumSlotCount, slotCount));
    return settings.saveIfNeeded();
}

} // namespace velmarin
