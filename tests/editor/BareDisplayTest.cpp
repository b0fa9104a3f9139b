#include "tests/editor/EditorFixture.h"
#include "tests/editor/XErrorCounter.h"

namespace velmarin::test
{

namespace
{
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

} // namespace velmarin::test
