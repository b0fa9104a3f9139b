#include "tests/editor/EditorFixture.h"
#include "tests/editor/XErrorCounter.h"

#include <cstdlib>

namespace velmarin::test
{

namespace
{
    const juce::File amsynth ("/usr/lib/vst/amsynth_vst.so");

    /** Opens the editor in a window of its own, lets it settle and closes it again. */
    void openAndClose (EditorFixture& fixture)
    {
        auto& editor = fixture.openEditor();
        editor.addToDesktop (0);
        editor.setVisible (true);
        deliverPendingMessages();

        ASSERT_NE (fixture.processor->midiSlot.editor, nullptr);
        ASSERT_NE (fixture.processor->synthSlot.editor, nullptr);
        EXPECT_GT (fixture.processor->synthSlot.editor->getWidth(), 0);

        fixture.closeEditor();
        deliverPendingMessages();
    }
}

// A display without a window manager (a test machine, a render server, a host run headless)
// knows none of the window manager's atoms until someone makes them, and naming an atom that does
// not exist is an X error. The first opening lets every framework in the process open its display
// and set its error handler; the counter comes after.
TEST (EditorOnABareDisplay, OpeningAndClosingRaisesNoXError)
{
    EditorFixture fixture;
    fixture.loadMidi ("ExampleArpeggiator");
    fixture.loadSynth ("ExampleSynth");
    fixture.processor->setViewMode (2);
    openAndClose (fixture);

    const XErrorCounter counter;

    for (auto round = 0; round < 3; ++round)
        openAndClose (fixture);

    EXPECT_EQ (counter.errors(), std::vector<std::string>());
}

// A hosted plug-in built on GTK sets an X error handler of its own that ends the process at the
// first error on any display, ours included. The toolkit keeps what it allocates to the end of the
// process, so the chain runs in a child process that leaves without the leak check.
TEST (EditorOnABareDisplay, AChainWithAGtkSynthOpensAndCloses)
{
    ASSERT_TRUE (amsynth.existsAsFile()) << "Debian's amsynth is missing: install the package amsynth";

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            EditorFixture fixture;
            fixture.loadMidi ("ExampleArpeggiator");
            fixture.processor->installPlugin (fixture.processor->synthSlot, amsynth.getFullPathName());

            if (! fixture.alerts.empty() || fixture.processor->synthSlot.instance == nullptr)
                std::_Exit (2);

            fixture.processor->setViewMode (2);

            for (auto round = 0; round < 3; ++round)
                openAndClose (fixture);

            std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode (0), "");
}

} // namespace velmarin::test
