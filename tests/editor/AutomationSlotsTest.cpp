#include "chain/ChainStateDocument.h"
#include "processor/AutomationSettings.h"
#include "processor/ProcessorIds.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/SlotsSetting.h"

#include <optional>

namespace velmarin::test
{

namespace
{
    juce::String savedDocument (VelmarinAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto document = ChainStateDocument::read (block.getData(), (int) block.getSize());
        return document != nullptr ? document->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
    }
}

// Plug-ins chosen in the editor are bound at once, at the positions the first save fixes, and the
// project saves exactly what it saves without slots.
TEST (AutomationSlotsInTheEditor, LoadsBindAtOnceAndSaveTheSameDocument)
{
    juce::String withoutSlots;

    {
        EditorFixture fixture;
        fixture.loadMidi ("MidiTenParameters");
        fixture.loadSynth ("SynthThirtyParameters");
        withoutSlots = savedDocument (*fixture.processor);
    }

    const SlotsSetting setting (128);
    EditorFixture fixture;
    auto& processor = *fixture.processor;
    ASSERT_EQ (processor.getNumAutomationSlots(), 128);
    ASSERT_EQ (processor.getParameters().size(), 128);

    fixture.loadMidi ("MidiTenParameters");
    EXPECT_EQ (processor.getAutomationSlot (3)->getBoundParameter(), nullptr) << "one plug-in alone binds nothing";

    fixture.loadSynth ("SynthThirtyParameters");
    EXPECT_EQ (processor.getNumSlotCandidates(), 40);
    EXPECT_EQ (processor.getNumBoundSlots(), 40);

    // Three headers and 26 places in the MIDI block, then three headers in the synth's.
    EXPECT_EQ (processor.getAutomationSlot (3)->getBoundParameter(), processor.midiSlot.instance->getParameters()[0]);
    EXPECT_EQ (processor.getAutomationSlot (12)->getBoundParameter(), processor.midiSlot.instance->getParameters()[9]);
    EXPECT_EQ (processor.getAutomationSlot (13)->getBoundParameter(), nullptr);
    EXPECT_EQ (processor.getAutomationSlot (32)->getBoundParameter(), processor.synthSlot.instance->getParameters()[0]);
    EXPECT_EQ (processor.getAutomationSlot (61)->getBoundParameter(), processor.synthSlot.instance->getParameters()[29]);
    EXPECT_EQ (processor.getAutomationSlot (62)->getBoundParameter(), nullptr);
    EXPECT_EQ (processor.getParameters().size(), 128) << "the list never changes";

    EXPECT_EQ (savedDocument (processor), withoutSlots);
}

// Too few slots: the hosted parameters beyond them cannot be reached, and the message bar says so.
TEST (AutomationSlotsInTheEditor, TheMessageBarSaysHowManyParametersHaveASlot)
{
    const SlotsSetting setting (20);
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    fixture.loadMidi ("MidiTenParameters");
    fixture.loadSynth ("SynthThirtyParameters");
    editor.timerCallback();

    EXPECT_EQ (fixture.processor->getNumBoundSlots(), 10);
    EXPECT_EQ (fixture.processor->getNumSlotCandidates(), 40);
    ASSERT_TRUE (fixture.shownBounds (Child::messageComponent).has_value());

    const auto notice = fixture.processor->uiState.getProperty (ids::noticeText()).toString();
    EXPECT_TRUE (notice.startsWith ("10 of 40")) << notice;
    EXPECT_TRUE (notice.contains ("menu")) << notice;
}

// The main menu's last item stores the choice for instances created from now on and says so.
TEST (AutomationSlotsInTheEditor, TheMenuStoresTheChoiceForNewInstances)
{
    const SlotsSetting setting (0);
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    editor.chooseAutomationSlots (512);
    EXPECT_EQ (AutomationSettings::readSlotCount(), 512);
    EXPECT_EQ (AutomationSettings::getFile().getFullPathName(), juce::String (setting.settingsFile().string()));
    EXPECT_TRUE (fixture.alerts.empty()) << "a notice, not a warning";
    ASSERT_EQ (fixture.notices.size(), 1u);
    EXPECT_TRUE (fixture.notices[0].message.contains ("512")) << fixture.notices[0].message;
    EXPECT_EQ (fixture.processor->getNumAutomationSlots(), 0) << "an instance keeps the list it was created with";

    EXPECT_EQ (VelmarinAudioProcessor().getNumAutomationSlots(), 512);

    editor.chooseAutomationSlots (0);
    EXPECT_EQ (AutomationSettings::readSlotCount(), 0);

    editor.chooseAutomationSlots (AutomationSettings::automatic);
    EXPECT_EQ (AutomationSettings::readSlotCount(), AutomationSettings::automatic);
    EXPECT_TRUE (juce::File (setting.settingsFile().string()).loadFileAsString().contains ("val=\"automatic\""));
}

// The automatic choice: the host says who it is before it reads a parameter, and the instance
// gets slots unless the host reads the list again. The menu says what the choice does here, and
// the message bar only promises what reopening the project does in this host.
struct HostChoice
{
    const char* name;
    const char* hostName;
    std::optional<std::string> setting;
    int slots;
    const char* menuText;
    const char* noticeWithBothLoaded;   // null when the bar stays hidden
};

class AutomaticSlotsInTheEditor : public ::testing::TestWithParam<HostChoice> {};

TEST_P (AutomaticSlotsInTheEditor, FollowTheHostAndSayWhy)
{
    const SlotsSetting setting (GetParam().setting);
    EditorFixture fixture;
    auto& processor = *fixture.processor;
    processor.hostIdentified (GetParam().hostName);
    EXPECT_EQ (processor.getNumAutomationSlots(), GetParam().slots);

    processor.hostIdentified ("REAPER");
    EXPECT_EQ (processor.getNumAutomationSlots(), GetParam().slots) << "a host names itself once";

    auto& editor = fixture.openEditor();
    EXPECT_EQ (editor.describeAutomaticSlots(), GetParam().menuText);

    fixture.loadMidi ("MidiTenParameters");
    fixture.loadSynth ("SynthThirtyParameters");
    editor.timerCallback();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto notice = processor.uiState.getProperty (ids::noticeText()).toString();

    if (GetParam().noticeWithBothLoaded == nullptr)
    {
        EXPECT_FALSE (fixture.shownBounds (Child::messageComponent).has_value()) << notice;
    }
    else
    {
        EXPECT_TRUE (fixture.shownBounds (Child::messageComponent).has_value());
        EXPECT_TRUE (notice.contains (GetParam().noticeWithBothLoaded)) << notice;
    }
}

INSTANTIATE_TEST_SUITE_P (Hosts, AutomaticSlotsInTheEditor, ::testing::Values (
    HostChoice { "ardour", "Ardour", std::nullopt, 512, "Automatic: 512 slots (this host reads parameters once)", nullptr },
    HostChoice { "reaper", "REAPER", std::nullopt, 0, "Automatic: the hosted plug-ins' parameters (this host reads them again)",
                 "Save and reopen the project" },
    HostChoice { "slotsOffInArdour", "Ardour", "0", 0, "Automatic: 512 slots (this host reads parameters once)",
                 "choose automation slots in the main menu" }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
