#include "editor/GenericHostedEditor.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/SlotsSetting.h"

#include <thread>

namespace velmarin::test
{

namespace
{
    /** What a hosted parameter tells its listeners, as the host would record it: gesture
        begins and ends, and runs of value changes, each run as one entry.
    */
    struct EditRecorder final : public juce::AudioProcessorParameter::Listener
    {
        explicit EditRecorder (juce::AudioProcessorParameter& p) : parameter (p)    { parameter.addListener (this); }
        ~EditRecorder() override                                                    { parameter.removeListener (this); }

        void parameterValueChanged (int, float) override
        {
            ++valueChanges;

            if (events.empty() || events.back() != "values")
                events.push_back ("values");
        }

        void parameterGestureChanged (int, bool starting) override     { events.push_back (starting ? "begin" : "end"); }

        juce::AudioProcessorParameter& parameter;
        std::vector<std::string> events;
        int valueChanges = 0;
    };

    juce::MouseEvent mouseEventAt (juce::Component& component, float x, float downX, bool dragged)
    {
        const auto y = (float) component.getHeight() / 2.0f;
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, { downX, y }, now, 1, dragged };
    }

    /** The generic editor in the slot's column, once the main editor has attached it. */
    GenericHostedEditor* genericEditorOf (const HostedSlot& slot)
    {
        return dynamic_cast<GenericHostedEditor*> (slot.editor);
    }

    struct ColumnCase
    {
        const char* name;
        const char* plugin;
        bool midiSlot;
        int controls;
        juce::Rectangle<int> bounds;    // the generic editor's, in the main editor
        juce::Point<int> windowSize;
    };
}

//==============================================================================
class GenericEditorColumn : public ::testing::TestWithParam<ColumnCase> {};

// The column of a plug-in without an editor of its own says so, and shows one named control per
// offered parameter; it is sized like a hosted editor, and a long list scrolls.
TEST_P (GenericEditorColumn, ShowsAControlForEveryOfferedParameter)
{
    const auto& param = GetParam();
    EditorFixture fixture;
    auto& slot = param.midiSlot ? fixture.processor->midiSlot : fixture.processor->synthSlot;
    param.midiSlot ? fixture.loadMidi (param.plugin) : fixture.loadSynth (param.plugin);
    ASSERT_TRUE (fixture.alerts.empty()) << fixture.alerts[0].message;
    fixture.processor->setViewMode (param.midiSlot ? 0 : 1);

    auto& editor = fixture.openEditor();
    editor.addToDesktop (0);
    editor.setVisible (true);
    deliverPendingMessages();

    ASSERT_NE (genericEditorOf (slot), nullptr);
    auto& generic = *genericEditorOf (slot);
    EXPECT_EQ (generic.getParentComponent(), &editor);
    EXPECT_EQ (generic.getBounds(), param.bounds);
    EXPECT_EQ (editor.getBounds().getBottomRight(), param.windowSize);
    EXPECT_TRUE (generic.isShowing());
    EXPECT_FALSE (fixture.child (param.midiSlot ? Child::midiPluginButton : Child::synthPluginButton).isVisible());

    const auto heading = generic.getHeading().getText();
    EXPECT_TRUE (heading.startsWith (slot.instance->getName())) << heading;
    EXPECT_TRUE (heading.endsWith ("It has no editor of its own.")) << heading;

    const auto& parameters = slot.instance->getParameters();
    ASSERT_EQ (generic.getNumControls(), param.controls);

    for (int i = 0; i < generic.getNumControls(); ++i)
    {
        auto& control = generic.getControl (i);
        EXPECT_EQ (&control.getParameter(), parameters[i]) << i;
        EXPECT_EQ (control.getNameLabel().getText(), parameters[i]->getName (64)) << i;
        EXPECT_EQ (control.getSlider().getValue(), parameters[i]->getValue()) << i;
    }

    EXPECT_TRUE (generic.getControl (0).isShowing());
    fixture.closeEditor();
    EXPECT_EQ (slot.editor, nullptr);
}

INSTANTIATE_TEST_SUITE_P (Rows, GenericEditorColumn, ::testing::Values (
    // A few parameters take the room of an empty column.
    ColumnCase { "fewParametersInTheSynthColumn", "NoEditorSynth", false, 4, { 0, 50, 480, 400 }, { 480, 450 } },
    ColumnCase { "manyParametersScroll", "ThousandParameters", true, 1000, { 0, 50, 480, 600 }, { 480, 650 } },
    // Debian's LV2 electric piano brings no editor at all.
    ColumnCase { "lv2SynthWithoutAnEditor", "http://drobilla.net/plugins/mda/EPiano", false, 12, { 0, 50, 480, 410 }, { 480, 460 } }),
    [] (const auto& info) { return std::string (info.param.name); });

// The VST3 client of this synth adds parameters for MIDI controllers that it keeps from hosts;
// those are not offered, so they get no control.
TEST (GenericEditor, LeavesOutWhatThePluginKeepsFromHosts)
{
    HostedSlot slot;
    placeInstance (slot, "ControllerEmulationSynth");
    ASSERT_GT (slot.instance->getParameters().size(), 4);

    GenericHostedEditor generic (*slot.instance);
    juce::StringArray names;

    for (int i = 0; i < generic.getNumControls(); ++i)
        names.add (generic.getControl (i).getNameLabel().getText());

    EXPECT_EQ (names, juce::StringArray ({ "Parameter 1", "Parameter 2", "Parameter 3", "Parameter 4" }));
}

//==============================================================================
// Automation reaches a hosted parameter on the host's threads; the control follows it.
TEST (GenericEditor, AChangeFromTheHostShows)
{
    EditorFixture fixture;
    fixture.loadSynth ("NoEditorSynth");
    fixture.processor->setViewMode (1);
    fixture.openEditor();

    ASSERT_NE (genericEditorOf (fixture.processor->synthSlot), nullptr);
    auto& control = genericEditorOf (fixture.processor->synthSlot)->getControl (1);
    auto& parameter = control.getParameter();

    for (const auto value : { 0.75f, 0.25f })
    {
        // As the VST3 client delivers the host's automation.
        std::thread automation ([&parameter, value]
        {
            parameter.setValue (value);
            parameter.sendValueChangedMessageToListeners (value);
        });
        automation.join();

        ASSERT_TRUE (deliverMessagesUntil ([&] { return control.getSlider().getValue() == (double) value; })) << value;
        EXPECT_EQ (control.getSlider().getTextFromValue (value), parameter.getText (value, 64)) << value;
    }
}

struct DragCase
{
    const char* name;
    int automationSlots;    // 0: the host reads the hosted parameters themselves
};

class GenericEditorDrag : public ::testing::TestWithParam<DragCase> {};

// A drag on a control is what a knob turned in a hosted editor is: one gesture around the values,
// on the parameter the host reads, which records it as one edit.
TEST_P (GenericEditorDrag, IsRecordedAsOneEdit)
{
    const SlotsSetting setting (GetParam().automationSlots);
    EditorFixture fixture;
    auto& processor = *fixture.processor;
    fixture.loadMidi ("MidiTenParameters");
    fixture.loadSynth ("NoEditorSynth");
    processor.setViewMode (1);
    auto& editor = fixture.openEditor();
    editor.addToDesktop (0);
    editor.setVisible (true);
    deliverPendingMessages();

    ASSERT_NE (genericEditorOf (processor.synthSlot), nullptr);
    auto& control = genericEditorOf (processor.synthSlot)->getControl (2);
    auto& slider = control.getSlider();
    auto& parameter = control.getParameter();
    const auto startValue = parameter.getValue();

    juce::AudioProcessorParameter* readByHost = &parameter;

    for (int i = 0; i < processor.getNumAutomationSlots(); ++i)
        if (processor.getAutomationSlot (i)->getBoundParameter() == &parameter)
            readByHost = processor.getAutomationSlot (i);

    ASSERT_EQ (readByHost == &parameter, GetParam().automationSlots == 0);
    EditRecorder recorder (*readByHost);

    const auto width = (float) slider.getWidth();
    const auto downX = width * 0.1f;
    slider.mouseDown (mouseEventAt (slider, downX, downX, false));

    for (const auto share : { 0.2f, 0.3f, 0.4f })
        slider.mouseDrag (mouseEventAt (slider, width * share, downX, true));

    slider.mouseUp (mouseEventAt (slider, width * 0.4f, downX, true));
    deliverPendingMessages();

    EXPECT_EQ (recorder.events, (std::vector<std::string> { "begin", "values", "end" }));
    EXPECT_GE (recorder.valueChanges, 3);
    EXPECT_NE (parameter.getValue(), startValue);
    EXPECT_FLOAT_EQ (parameter.getValue(), (float) slider.getValue());
    EXPECT_FLOAT_EQ (readByHost->getValue(), parameter.getValue());
}

INSTANTIATE_TEST_SUITE_P (Rows, GenericEditorDrag, ::testing::Values (DragCase { "hostedParameter", 0 },
                                                                      DragCase { "automationSlot", 128 }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
