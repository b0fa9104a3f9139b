/*
 * Answers JUCE's own modal file chooser from inside the test. A ChooserUser polls on a timer for
 * the modal FileChooserDialogBox, finds its FileBrowserComponent and either picks a file or
 * cancels. Each row calls pluginMenuFinished with a menu result, then checks the chooser's title
 * and starting folder, which slot received a plug-in and from which path, and that the loaded
 * editor hangs in the main editor. One row closes the editor while the chooser is open and expects
 * the plug-in to load anyway.
 */
#include "tests/editor/EditorFixture.h"
#include "tests/editor/PluginFolders.h"

namespace velmarin::test
{

namespace
{
    // Searches the component tree depth first and returns the first browser found, or null.
    juce::FileBrowserComponent* findBrowser (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
                return browser;

            if (auto* browser = findBrowser (*child))
                return browser;
        }

        return nullptr;
    }

    /** Plays the user of the modal file chooser: once the chooser lists the file, it notes the
        chooser's title and folder, runs the step it was given and picks the file; with no file
        name it cancels instead.
    */
    class ChooserUser final : private juce::Timer
    {
    public:
        ChooserUser (const juce::String& fileToPick, std::function<void()> stepBeforeAnswering)
            : fileName (fileToPick), beforeAnswering (std::move (stepBeforeAnswering))
        {
            // Polls every 10 ms, because the chooser is not there yet when the object is
            // constructed.
            startTimer (10);
        }

        ~ChooserUser() override         { stopTimer(); }

        juce::String title;
        juce::File folder;
        bool answered = false;

    private:
        void timerCallback() override
        {
            auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
            auto* browser = box != nullptr ? findBrowser (*box) : nullptr;

            // No chooser or browser yet: try again on the next tick.
            if (browser == nullptr)
                return;

            if (fileName.isNotEmpty())
            {
                browser->setFileName (fileName);

                // The folder is listed on a background thread; the file may not be known yet.
                if (browser->getNumSelectedFiles() != 1 || browser->getSelectedFile (0).getFileName() != fileName)
                    return;
            }

            // Stopped before the step and the exit, so the callback cannot run again during them.
            stopTimer();
            title = box->getName();
            folder = browser->getRoot();

            if (beforeAnswering)
                beforeAnswering();

            answered = true;
            // A non-zero result confirms the chosen file; 0 cancels the chooser.
            box->exitModalState (fileName.isNotEmpty() ? 1 : 0);
        }

        const juce::String fileName;
        const std::function<void()> beforeAnswering;
    };

    enum class Slot { none, midi, synth };
}

struct BrowseCase
{
    const char* name;
    int result;
    const char* fileToPick;     // none to cancel
    bool closeEditorWhileChoosing;
    const char* title;
    bool inVst3Folder;
    Slot loadedSlot;
};

class BrowseForPlugin : public ::testing::TestWithParam<BrowseCase> {};

TEST_P (BrowseForPlugin, LoadsThePickedFileIntoItsSlot)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a desktop file dialog is installed; only JUCE's own chooser can be answered from here";

    const auto& param = GetParam();
    PluginFolders folders;
    // Alias files in the VST folder lead to example fixtures, so picking one loads a real plug-in.
    folders.addVstAlias ("Kontakt.so", "ExampleSynth");
    folders.addVstAlias ("Cthulhu.so", "ExampleArpeggiator");

    EditorFixture fixture;
    fixture.processor->setViewMode (2);
    auto& processor = *fixture.processor;
    auto* editor = &fixture.openEditor();

    // The step runs while the chooser is modal, the way a host may close the editor at that
    // moment.
    ChooserUser user (param.fileToPick, [&fixture, &param]
    {
        if (param.closeEditorWhileChoosing)
            fixture.closeEditor();
    });

    // The assertions below need the chooser answered by the time this call returns.
    VelmarinAudioProcessorEditor::pluginMenuFinished (param.result, editor);

    ASSERT_TRUE (user.answered);
    EXPECT_EQ (user.title, param.title);
    EXPECT_EQ (user.folder, param.inVst3Folder ? folders.getVst3Folder() : folders.getVstFolder());
    EXPECT_TRUE (fixture.alerts.empty());

    // Null for the cancelled rows, so neither slot may hold an instance.
    auto* loaded = param.loadedSlot == Slot::midi ? &processor.midiSlot : (param.loadedSlot == Slot::synth ? &processor.synthSlot : nullptr);

    for (auto* slot : { &processor.midiSlot, &processor.synthSlot })
    {
        EXPECT_EQ (slot->instance != nullptr, slot == loaded);

        if (slot == loaded)
            EXPECT_EQ (slot->pluginPath, folders.getVstFolder().getChildFile (param.fileToPick).getFullPathName());
    }

    if (param.closeEditorWhileChoosing)
    {
        // With the main editor gone, no hosted editor is created for the loaded synth.
        EXPECT_EQ (processor.mainEditor, nullptr);
        EXPECT_EQ (processor.synthSlot.editor, nullptr);
        return;
    }

    if (loaded != nullptr)
    {
        ASSERT_NE (loaded->editor, nullptr);
        EXPECT_EQ (loaded->editor->getParentComponent(), editor);
        // Both mode: one 480 column plus the loaded column, which is at least 480 wide.
        EXPECT_EQ (editor->getWidth(), 480 + juce::jmax (480, loaded->editor->getWidth()));
    }
}

// Each menu result selects a slot and a folder, and each row pairs it with the title and folder
// the chooser must show.
INSTANTIATE_TEST_SUITE_P (Rows, BrowseForPlugin, ::testing::Values (
    BrowseCase { "synthVst", 24, "Kontakt.so", false, "Load Synth Plugin", false, Slot::synth },
    BrowseCase { "midiVst", 14, "Cthulhu.so", false, "Load MIDI Plugin", false, Slot::midi },
    BrowseCase { "synthVst3Cancelled", 25, "", false, "Load Synth Plugin", true, Slot::none },
    BrowseCase { "midiVst3Cancelled", 15, "", false, "Load MIDI Plugin", true, Slot::none },
    // The host may close the editor during the chooser's modal loop: the plug-in is still loaded.
    BrowseCase { "editorClosedWhileChoosing", 24, "Kontakt.so", true, "Load Synth Plugin", false, Slot::synth }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
