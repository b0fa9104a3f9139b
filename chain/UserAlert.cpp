#include "chain/UserAlert.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarin
{

namespace
{
    void post (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    {
        // An alert shown from another thread would block it until the message thread is free;
        // posting keeps loading (and a host's state restore) from ever waiting on the user.
        juce::MessageManager::callAsync ([icon, title, message]
        {
            // Without a display (a render server, a headless session) there is nobody to tell,
            // and a window could not be opened anyway.
            if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
                return;

            juce::AlertWindow::showMessageBoxAsync (icon, title, message, {}, nullptr);
        });
    }
}

void UserAlert::showWarning (const juce::String& title, const juce::String& message)
{
    post (juce::MessageBoxIconType::WarningIcon, title, message);
}

void UserAlert::showNotice (const juce::String& title, const juce::String& message)
{
    post (juce::MessageBoxIconType::InfoIcon, title, message);
}

} // namespace velmarin
