#pragma once

#include <juce_core/juce_core.h>

namespace velmarin
{

/** The warning alert that tells the user a plug-in could not be loaded. */
class LoadFailureAlert final
{
public:
    /** Posts the alert to the message thread and returns at once, from any thread. */
    static void show (const juce::String& title, const juce::String& message);
};

} // namespace velmarin
