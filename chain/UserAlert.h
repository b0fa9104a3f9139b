#pragma once

#include <juce_core/juce_core.h>

namespace velmarin
{

/** The alerts that tell the user something: a warning when a plug-in could not be loaded or a
    setting could not be saved, and a notice of what a choice does.
*/
class UserAlert final
{
public:
    /** Post the alert to the message thread and return at once, from any thread. */
    static void showWarning (const juce::String& title, const juce::String& message);
    static void showNotice (const juce::String& title, const juce::String& message);
};

} // namespace velmarin
