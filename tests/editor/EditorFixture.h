#pragma once

#include "DesktopErrorHandler.h"
#include "editor/VelmarinAudioProcessorEditor.h"
#include "tests/support/LoadingFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace velmarin::test
{

/** The editor's own children, in the order it adds them. */
enum class Child
{
    midiViewButton,
    synthViewButton,
    bothViewButton,
    midiPluginButton,
    synthPluginButton,
    messageComponent,
    aboutComponent,
    menuButton
};

inline const char* nameOf (Child which)
{
    static const char* const names[] { "midiViewButton", "synthViewButton", "bothViewButton", "midiPluginButton",
                                       "synthPluginButton", "messageComponent", "aboutComponent", "menuButton" };
    return names[(int) which];
}

/** A processor loaded with real plug-ins through installPlugin, and the editor the host would get
    from it. The editor is closed before the processor goes.
*/
struct EditorFixture : public LoadingFixture
{
    // Menus and windows set properties that a display without a window manager does not know;
    // like a DAW, the test process keeps those X errors from ending it.
    EditorFixture()                                 { host::DesktopErrorHandler::install(); }

    VelmarinAudioProcessorEditor& openEditor()
    {
        editor.reset (dynamic_cast<VelmarinAudioProcessorEditor*> (processor->createEditor()));
        return *editor;
    }

    void closeEditor()                              { editor.reset(); }

    // One of our VST3 plug-ins by name, or an LV2 plug-in by its URI.
    void loadMidi (const juce::String& name)        { processor->installPlugin (processor->midiSlot, pathOf (name)); }
    void loadSynth (const juce::String& name)       { processor->installPlugin (processor->synthSlot, pathOf (name)); }
    static juce::String pathOf (const juce::String& name)   { return name.containsChar (':') ? name : vst3 (name); }

    juce::Component& child (Child which)            { return *editor->getChildComponent ((int) which); }
    juce::Button& button (Child which)              { return dynamic_cast<juce::Button&> (child (which)); }

    /** The child's bounds while it is visible, nothing while it is hidden. */
    std::optional<juce::Rectangle<int>> shownBounds (Child which)
    {
        auto& component = child (which);
        return component.isVisible() ? std::optional<juce::Rectangle<int>> (component.getBounds()) : std::nullopt;
    }

    std::unique_ptr<VelmarinAudioProcessorEditor> editor;
};

/** Puts an instance of the VST3 plug-in straight into the slot, bypassing the checks of loading;
    the editor only looks at the slot, and this gives the MIDI column editors of any size.
*/
inline void placeInstance (HostedSlot& slot, const juce::String& name)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, LoadingFixture::vst3 (name));
    ASSERT_FALSE (found.isEmpty()) << name;

    juce::String error;
    slot.instance = format.createInstanceFromDescription (*found.getFirst(), 44100.0, 512, error);
    ASSERT_NE (slot.instance, nullptr) << error;

    // The editor shows the plug-ins of ready slots only.
    slot.markReady();
}

/** Runs the message loop until everything posted before this call has been delivered. */
inline void deliverPendingMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    while (! *delivered)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Runs the message loop until the condition holds or the time is up; says whether it holds. */
template <typename Condition>
[[nodiscard]] bool deliverMessagesUntil (Condition condition, juce::uint32 timeoutMs = 30000)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() - start > timeoutMs)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** The popup menu on screen, if one is. */
inline juce::Component* findShownMenu()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal->isShowing() ? modal : nullptr;
}

/** Clicks the button and returns the menu it shows, or nothing if none shows.
    A menu closes itself once no window of ours has the keyboard focus; on a virtual display
    without a window manager, a busy machine can move the focus before the test looks, so the
    click is repeated a few times.
*/
inline juce::Component* clickForMenu (juce::Button& button)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        button.triggerClick();

        if (deliverMessagesUntil ([] { return findShownMenu() != nullptr; }, 2000))
            return findShownMenu();
    }

    return nullptr;
}

/** The texts of the menu's items as they are shown, separators as empty texts. */
inline juce::StringArray itemTextsOf (juce::Component& menu)
{
    juce::StringArray texts;

    for (auto* item : menu.getChildren())
    {
        auto* handler = item->getAccessibilityHandler();
        texts.add (handler != nullptr ? handler->getTitle() : juce::String());
    }

    return texts;
}

} // namespace velmarin::test
