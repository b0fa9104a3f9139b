#include "chain/ChainStateDocument.h"
#include "tests/editor/EditorFixture.h"
#include "tests/panels/PanelImages.h"

#include <atomic>
#include <thread>

namespace velmarin::test
{

namespace
{
    /** Counts the size changes of the component it watches. */
    struct SizeChangeCounter final : public juce::ComponentListener
    {
        explicit SizeChangeCounter (juce::Component& c) : component (c)     { component.addComponentListener (this); }
        ~SizeChangeCounter() override                                       { component.removeComponentListener (this); }

        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
                ++sizeChanges;
        }

        juce::Component& component;
        int sizeChanges = 0;
    };

    juce::MemoryBlock stateOf (VelmarinAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
}

// Setting its first parameter makes the fixture's editor change its own size.
TEST (HostedEditorResizing, TheEditorFollowsWithOneSizeChange)
{
    EditorFixture fixture;
    fixture.loadSynth ("ResizingEditorSynth");
    fixture.processor->setViewMode (1);
    auto& editor = fixture.openEditor();

    auto* hostedEditor = fixture.processor->synthSlot.editor;
    ASSERT_NE (hostedEditor, nullptr);
    ASSERT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (480, 350));

    auto* sizeParameter = fixture.processor->synthSlot.instance->getParameters()[0];
    const std::pair<float, juce::Rectangle<int>> steps[] { { 1.0f, { 0, 50, 600, 450 } }, { 0.0f, { 0, 50, 400, 300 } } };

    for (const auto& step : steps)
    {
        const auto value = step.first;
        const auto hostedBounds = step.second;
        SizeChangeCounter counter (editor);
        sizeParameter->setValueNotifyingHost (value);
        ASSERT_TRUE (deliverMessagesUntil ([&] { return hostedEditor->getBounds() == hostedBounds; })) << value;
        deliverPendingMessages();

        EXPECT_EQ (editor.getWidth(), juce::jmax (480, hostedBounds.getWidth())) << value;
        EXPECT_EQ (editor.getHeight(), hostedBounds.getBottom()) << value;
        EXPECT_EQ (counter.sizeChanges, 1) << value;
    }
}

// A hosted editor that the timer attaches (here: the synth came without the editor's help) may
// have sized itself before or while it is attached; the window follows it all the same.
TEST (HostedEditorResizing, AnEditorTheTimerAttachesIsFollowed)
{
    EditorFixture fixture;
    fixture.processor->setViewMode (1);
    auto& editor = fixture.openEditor();

    fixture.processor->installPlugin (fixture.processor->synthSlot, LoadingFixture::vst3 ("ResizingEditorSynth"));
    auto* hostedEditor = fixture.processor->synthSlot.editor;
    ASSERT_NE (hostedEditor, nullptr);
    ASSERT_EQ (hostedEditor->getParentComponent(), nullptr);

    fixture.processor->synthSlot.instance->getParameters()[0]->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (deliverMessagesUntil ([&] { return hostedEditor->getWidth() == 600; }));

    editor.timerCallback();
    deliverPendingMessages();

    EXPECT_EQ (hostedEditor->getParentComponent(), &editor);
    EXPECT_EQ (hostedEditor->getBounds(), juce::Rectangle<int> (0, 50, 600, 450));
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (600, 500));
}

// The plug-in resizes its editor from a thread of its own, and the window may close before the
// resize is through: the resize reaches a window that is still there or none at all, and the
// next window opens at the size the plug-in chose last.
TEST (HostedEditorResizing, ResizesWhileTheWindowClosesReachNoWindowThatIsGone)
{
    EditorFixture fixture;
    fixture.loadSynth ("ResizingEditorSynth");
    fixture.processor->setViewMode (1);
    auto* sizeParameter = fixture.processor->synthSlot.instance->getParameters()[0];

    for (auto round = 0; round < 40; ++round)
    {
        auto& editor = fixture.openEditor();
        editor.addToDesktop (0);
        editor.setVisible (true);
        sizeParameter->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (round % 4);
        fixture.closeEditor();
    }

    deliverPendingMessages();
    sizeParameter->setValueNotifyingHost (1.0f);
    auto& editor = fixture.openEditor();
    auto* hostedEditor = fixture.processor->synthSlot.editor;
    ASSERT_NE (hostedEditor, nullptr);
    ASSERT_TRUE (deliverMessagesUntil ([&] { return hostedEditor->getWidth() == 600; }));
    deliverPendingMessages();

    EXPECT_EQ (hostedEditor->getBounds(), juce::Rectangle<int> (0, 50, 600, 450));
    EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (600, 500));
}

// Every placement moves the hosted editors through the park and back; those moves are ours and
// must not lay the window out again. Each layout ends in a repaint of the whole window.
TEST (HostedEditorPlacement, MovesOfItsOwnLayNothingOut)
{
    EditorFixture fixture;
    fixture.loadMidi ("MidiTenParameters");
    fixture.loadSynth ("SynthThirtyParameters");
    fixture.processor->setViewMode (2);
    auto& editor = fixture.openEditor();
    editor.setVisible (true);
    auto* repaints = countRepaints (editor);

    editor.timerCallback();

    EXPECT_EQ (repaints->wholeRepaints, 0);
    EXPECT_EQ (fixture.processor->synthSlot.editor->getBounds(), juce::Rectangle<int> (800, 80, 500, 300));

    editor.resized();
    EXPECT_EQ (repaints->wholeRepaints, 1);
}

//==============================================================================
struct WindowCase
{
    const char* name;
    bool onDesktop;     // in a window, the hosted views are attached to native windows of their own
};

class HostedEditorLifetime : public ::testing::TestWithParam<WindowCase> {};

TEST_P (HostedEditorLifetime, OpeningAndClosingAHundredTimesRecreatesOnlyTheEditors)
{
    EditorFixture fixture;
    fixture.loadMidi ("MidiTenParameters");
    fixture.loadSynth ("SynthThirtyParameters");
    fixture.processor->setViewMode (2);
    ASSERT_TRUE (fixture.alerts.empty());

    auto& processor = *fixture.processor;
    const auto* midiInstance = processor.midiSlot.instance.get();
    const auto* synthInstance = processor.synthSlot.instance.get();
    stateOf (processor);
    const auto stateBefore = stateOf (processor);

    for (int i = 0; i < 100; ++i)
    {
        auto& editor = fixture.openEditor();

        if (GetParam().onDesktop)
        {
            editor.addToDesktop (0);
            editor.setVisible (true);
        }

        ASSERT_EQ (processor.mainEditor, &editor);
        ASSERT_NE (processor.midiSlot.editor, nullptr) << i;
        ASSERT_NE (processor.synthSlot.editor, nullptr) << i;
        EXPECT_EQ (processor.midiSlot.editor->getParentComponent(), &editor);
        EXPECT_EQ (processor.synthSlot.editor->getParentComponent(), &editor);
        EXPECT_EQ (editor.getBounds().withZeroOrigin(), juce::Rectangle<int> (1300, 680));

        fixture.closeEditor();

        ASSERT_EQ (processor.mainEditor, nullptr);
        ASSERT_EQ (processor.midiSlot.editor, nullptr);
        ASSERT_EQ (processor.synthSlot.editor, nullptr);
    }

    deliverPendingMessages();

    EXPECT_EQ (processor.midiSlot.instance.get(), midiInstance);
    EXPECT_EQ (processor.synthSlot.instance.get(), synthInstance);
    EXPECT_TRUE (processor.midiSlot.isReady());
    EXPECT_TRUE (processor.synthSlot.isReady());
    EXPECT_EQ (stateOf (processor), stateBefore);
}

INSTANTIATE_TEST_SUITE_P (Rows, HostedEditorLifetime, ::testing::Values (
    WindowCase { "offScreen", false },
    WindowCase { "inAWindow", true }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test

namespace velmarin::test
{

// A host may deliver a project on a thread of its own while the user opens and closes the
// editor: the editor work of the restore is posted to the message thread and finds either a
// live editor or none, never one being deleted.
TEST (HostedEditorThreads, RestoreOnAnotherThreadWhileTheEditorOpensAndCloses)
{
    EditorFixture fixture;
    fixture.loadMidi ("ExampleArpeggiator");
    fixture.loadSynth ("ExampleSynth");

    juce::MemoryBlock saved;
    fixture.processor->getStateInformation (saved);

    std::atomic<bool> running { true }, finished { false };
    std::atomic<int> restores { 0 };

    // The hosting layer hands parts of a hosted plug-in's restore to the message thread and
    // waits, so the message loop keeps running until this thread is done.
    std::thread host ([&]
    {
        while (running)
        {
            fixture.processor->restorePluginChain (saved.getData(), (int) saved.getSize());
            fixture.processor->setStateInformation (saved.getData(), (int) saved.getSize());
            ++restores;
        }

        finished = true;
    });

    for (int round = 0; round < 30; ++round)
    {
        fixture.openEditor();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        fixture.closeEditor();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    running = false;

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_GT (restores.load(), 0);
    EXPECT_EQ (fixture.processor->mainEditor, nullptr);
    EXPECT_EQ (fixture.processor->midiSlot.editor, nullptr);
    EXPECT_EQ (fixture.processor->synthSlot.editor, nullptr);
}

// A restore on the host's thread fills a slot before it prepares it; until the slot is ready the
// editor's timer leaves the instance alone, however often it runs.
TEST (HostedEditorThreads, TheTimerOpensNoHostedEditorBeforeTheSlotIsReady)
{
    EditorFixture fixture;
    fixture.processor->setViewMode (2);
    auto& editor = fixture.openEditor();
    auto& slot = fixture.processor->synthSlot;

    fixture.processor->loadPluginIntoSlot (slot, LoadingFixture::vst3 ("SmallEditorSynth"));
    ASSERT_NE (slot.instance, nullptr);
    ASSERT_FALSE (slot.isReady());

    editor.timerCallback();
    editor.timerCallback();
    EXPECT_EQ (slot.editor, nullptr);

    fixture.processor->prepareSlot (slot);
    editor.timerCallback();
    ASSERT_NE (slot.editor, nullptr);
    EXPECT_EQ (slot.editor->getParentComponent(), &editor);
}

// Hosts save from worker threads (autosave) while the user works in the editor: a save reads no
// state the message thread is changing, and writes the view mode last chosen.
TEST (HostedEditorThreads, SavingOnAWorkerWhileTheEditorOpensClosesAndChangesViewMode)
{
    EditorFixture fixture;
    fixture.loadMidi ("ExampleArpeggiator");
    fixture.loadSynth ("ExampleSynth");

    const auto savedViewMode = [&fixture]
    {
        juce::MemoryBlock saved;
        fixture.processor->getStateInformation (saved);
        const auto document = ChainStateDocument::read (saved.getData(), (int) saved.getSize());
        return document != nullptr ? document->getIntAttribute (ChainStateDocument::viewMode(), -1) : -1;
    };

    std::atomic<bool> running { true }, finished { false };
    std::atomic<int> saves { 0 }, badModes { 0 };

    // The hosting layer takes the message thread's lock to save a hosted plug-in, so the message
    // loop keeps running until this thread is done.
    std::thread autosave ([&]
    {
        while (running)
        {
            const auto mode = savedViewMode();
            badModes += (mode < 0 || mode > 2) ? 1 : 0;
            ++saves;
        }

        finished = true;
    });

    for (int round = 0; round < 300; ++round)
    {
        if (round % 10 == 0)
            fixture.openEditor();

        fixture.processor->setViewMode (round % 3);

        if (round % 10 == 9)
            fixture.closeEditor();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    running = false;

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    autosave.join();

    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (badModes.load(), 0);
    EXPECT_EQ (savedViewMode(), 299 % 3);
}

// Closing the editor on the About page, with both plug-ins' editors in their columns: the page
// goes back to the main view for the next opening, but the closing window neither moves nor
// resizes, which a host would take as a resize request from inside its close.
TEST (HostedEditorLifetime, ClosingOnTheAboutPageResizesNothing)
{
    struct BoundsWatcher : public juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& component, bool, bool) override
        {
            changes.push_back (component.getBounds());
        }

        std::vector<juce::Rectangle<int>> changes;
    };

    EditorFixture fixture;
    fixture.loadMidi ("ExampleArpeggiator");
    fixture.loadSynth ("ExampleSynth");

    juce::Component parent;
    parent.setSize (1200, 800);
    auto& editor = fixture.openEditor();
    parent.addAndMakeVisible (editor);
    deliverPendingMessages();

    fixture.processor->setPage (3);
    deliverPendingMessages();

    BoundsWatcher watcher;
    editor.addComponentListener (&watcher);
    fixture.closeEditor();

    EXPECT_TRUE (watcher.changes.empty()) << "the closing editor went to " << watcher.changes.front().toString();
    EXPECT_EQ ((int) fixture.processor->getPageValue().getValue(), 0);
}

} // namespace velmarin::test
