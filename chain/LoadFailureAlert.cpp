#include "chain/LoadFailureAlert.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarin
{

void LoadFailureAlert::show (const juce::String& title, const juce::String& message)
{
    // An alert shown from another thread would block it until the message thread is free;
    // posting keeps loading (and a host's state restore) from ever waiting on the user.
    juce::MessageManager::callAsync ([title, message]
    {
        // Without a display (a render server, a headless session) there is nobody to tell, and
        // a window could not be opened anyway.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return;

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, nullptr);
    });
}

} // namespace velmarin
