/*
 * Tests how ChainStateDocument frames, writes and reads the chain's saved state, and how the
 * processor applies what it reads. The helpers turn document text into a framed block, save
 * through getStateInformation and parse the result back, and restore by passing one block through
 * both of the processor's phases. The cases cover the frame layout, byte-for-byte agreement with
 * JUCE's XML writer, how the view mode and the parameter capacity are parsed, which slot
 * attributes a save writes, when embedded state reaches a plug-in, and that garbage blocks change
 * nothing.
 */
#include "chain/ChainStateDocument.h"
#include "processor/ProcessorIds.h"
#include "tests/support/ChainFixture.h"

#include <gtest/gtest.h>

namespace velmarin::test
{

namespace
{
    using SlotState = ChainFixture::SlotState;

    juce::MemoryBlock blockOf (const juce::String& documentText)
    {
        juce::MemoryBlock block;
        // The text goes through JUCE's parser first, so the block holds what write makes of the
        // parsed element, not the text exactly as given.
        ChainStateDocument::write (*juce::parseXML (documentText), block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> save (VelmarinAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        // The block's size is cast to int because read takes an int length.
        return ChainStateDocument::read (block.getData(), (int) block.getSize());
    }

    void restore (VelmarinAudioProcessor& processor, const juce::String& documentText)
    {
        const auto block = blockOf (documentText);
        // Both phases get the same block, chain first and then the rest of the state, as a host's
        // restore runs them.
        processor.restorePluginChain (block.getData(), (int) block.getSize());
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::StringArray attributeNames (const juce::XmlElement& element)
    {
        juce::StringArray names;

        // Names are collected in stored order, so the comparison of StringArrays below also checks
        // their order.
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.add (element.getAttributeName (i));

        return names;
    }
}

TEST (ChainStateDocument, BlockIsFramedOnOneLineWithoutDeclaration)
{
    ChainFixture chain;
    juce::MemoryBlock block;
    chain.processor->getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    // More than 9 bytes means an 8-byte header, a 1-byte terminator and at least one byte of text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");

    // The frame is the 4-byte tag, a 4-byte little-endian text length, the text and a zero byte.
    // Here the 31-character text gives a 40-byte block.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    ASSERT_EQ (block.getSize(), 8 + length + 1);
    EXPECT_EQ (bytes[8 + length], 0);
    EXPECT_EQ (juce::String::fromUTF8 (bytes + 8, (int) length), "<ChainState ChainViewMode=\"0\"/>");
}

// Saved projects hold the text JUCE's XML writer makes of the document; ours must be the same.
TEST (ChainStateDocument, WritesTheTextOfJucesXmlWriter)
{
    // The values cover an empty value, characters the writer escapes, control characters,
    // multi-byte UTF-8 and plain punctuation.
    const char* const values[] {
        "",
        "QUJD.+ZGVm",
        "/home/m\u00fcller/.vst3/Synth & Co <beta>.vst3",
        "quote \" apostrophe ' tab \t new line \n return \r",
        "\xf0\x9f\x8e\xb9 \u00e9 \u4e2d",
        "{}[]|*%~$#@!?=_-:;,()\\",
    };

    for (const auto* value : values)
    {
        SCOPED_TRACE (value);
        juce::XmlElement document ("ChainState");
        document.setAttribute ("ChainViewMode", 2);
        document.setAttribute ("MidiFile", juce::String::fromUTF8 (value));
        // The suffix keeps MidiData non-empty and different from MidiFile, even for the empty
        // value.
        document.setAttribute ("MidiData", juce::String::fromUTF8 (value) + "tail");

        juce::MemoryBlock block;
        ChainStateDocument::write (document, block);

        const auto* bytes = static_cast<const char*> (block.getData());
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
        ASSERT_EQ (block.getSize(), 8 + length + 1);

        // This is single-line text with no XML declaration, the form the frame carries.
        const auto expected = document.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        EXPECT_EQ (std::string (bytes + 8, length), expected.toStdString());
    }
}

struct ViewModeCase
{
    const char* name;
    const char* attributeText;   // null: no attribute
    int expected;
};

class RestoredViewMode : public ::testing::TestWithParam<ViewModeCase> {};

TEST_P (RestoredViewMode, ReadsTwoOrOneAndEverythingElseAsZero)
{
    ChainFixture chain;
    // Starting from mode 1 shows that each case expecting 0 was set by the restore, not left over
    // from before.
    chain.processor->setViewMode (1);
    const auto* text = GetParam().attributeText;

    restore (*chain.processor, text != nullptr ? "<ChainState ChainViewMode=\"" + juce::String (text) + "\"/>"
                                               : juce::String ("<ChainState/>"));

    EXPECT_EQ ((int) chain.processor->getViewModeValue().getValue(), GetParam().expected);
}

// A leading space and sign are accepted and trailing text is ignored. Unknown, negative,
// non-numeric, overflowing and missing values all read as 0.
INSTANTIATE_TEST_SUITE_P (Texts, RestoredViewMode, ::testing::Values (
    ViewModeCase { "both", "2", 2 }, ViewModeCase { "synth", "1", 1 }, ViewModeCase { "leadingSpaceAndSign", " +2 views", 2 },
    ViewModeCase { "unknown", "7", 0 }, ViewModeCase { "negative", "-1", 0 }, ViewModeCase { "text", "two", 0 },
    ViewModeCase { "overflowing", "99999999999999", 0 }, ViewModeCase { "missing", nullptr, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ChainStateDocument, FirstSaveFixesTheCapacityForGood)
{
    ChainFixture chain;
    chain.fillMidi (SlotState::ready);
    chain.midiPlugin->addTestParameters (10);
    chain.processor->midiSlot.pluginPath = "/plugins/Arp.vst3";

    // The first save of a 10-parameter plug-in fixes the capacity at 26.
    EXPECT_EQ (save (*chain.processor)->getStringAttribute ("midi_plugin_max_params"), "26");

    // After 5 more parameters, the saved capacity stays 26.
    chain.midiPlugin->addTestParameters (5);
    EXPECT_EQ (save (*chain.processor)->getStringAttribute ("midi_plugin_max_params"), "26");
}

struct CapacityCase
{
    const char* name;
    const char* saved;
    int kept;
};

class RestoredCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P (RestoredCapacity, SurvivesTheNextSaveWithinItsLimits)
{
    ChainFixture chain;
    chain.fillMidi (SlotState::ready);
    chain.midiPlugin->addTestParameters (10);

    // The restored capacity is checked twice: directly on the processor, then in the next save.
    restore (*chain.processor, "<ChainState midi_plugin_max_params=\"" + juce::String (GetParam().saved) + "\"/>");

    EXPECT_EQ (chain.processor->midiPluginMaxParams, GetParam().kept);
    // A restore that leaves 0 lets the next save compute the capacity afresh (26 for these 10
    // parameters). Any other kept value, including one clamped to maximumCapacity, is written back
    // unchanged.
    EXPECT_EQ (save (*chain.processor)->getIntAttribute ("midi_plugin_max_params"), GetParam().kept == 0 ? 26 : GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P (Values, RestoredCapacity, ::testing::Values (
    CapacityCase { "kept", "40", 40 }, CapacityCase { "zero", "0", 0 }, CapacityCase { "negative", "-5", 0 },
    CapacityCase { "text", "junk", 0 }, CapacityCase { "huge", "2000000000", ChainStateDocument::maximumCapacity }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ChainStateDocument, OnlyTheFilledSlotIsWritten)
{
    ChainFixture chain;
    chain.fillSynth (SlotState::ready);
    chain.processor->synthSlot.pluginPath = "/plugins/Synth.vst3";
    chain.synthPlugin->stateToSave.append ("abc", 3);
    chain.processor->setViewMode (2);

    const auto document = save (*chain.processor);

    // The empty MIDI slot writes nothing, and the synth's attributes follow the view mode in this
    // order.
    EXPECT_EQ (attributeNames (*document), (juce::StringArray { "ChainViewMode", "SynthData", "SynthFile", "SynthCapacity" }));
    EXPECT_EQ (document->getStringAttribute ("SynthData"), chain.synthPlugin->stateToSave.toBase64Encoding());
    EXPECT_EQ (document->getStringAttribute ("SynthFile"), "/plugins/Synth.vst3");
    EXPECT_EQ (document->getStringAttribute ("ChainViewMode"), "2");
}

struct EmbeddedStateCase
{
    const char* name;
    juce::String midiAttributes;
    bool delivered;                  // does the MIDI plug-in receive a state at all?
    juce::String expectedBytes;
};

class EmbeddedState : public ::testing::TestWithParam<EmbeddedStateCase> {};

TEST_P (EmbeddedState, ReachesThePluginInTheSlotOnlyWhenItIsTheOneNamed)
{
    ChainFixture chain;
    chain.fillMidi (SlotState::loaded);
    chain.processor->midiSlot.pluginPath = "/plugins/Arp.vst3";

    restore (*chain.processor, "<ChainState " + GetParam().midiAttributes + "/>");

    if (! GetParam().delivered)
    {
        EXPECT_TRUE (chain.midiPlugin->receivedStates.empty());
        return;
    }

    ASSERT_EQ (chain.midiPlugin->receivedStates.size(), 1u);
    EXPECT_EQ (chain.midiPlugin->receivedStates[0].toString(), GetParam().expectedBytes);
    EXPECT_TRUE (chain.processor->midiSlot.isReady()) << "the restore prepares the slot";
}

// MidiData uses MemoryBlock's size-dot-base64 form. A matching file name in another folder still
// counts as the same plug-in. Data that is missing or cannot be decoded still delivers a state,
// just an empty one, while a different file name delivers nothing.
INSTANTIATE_TEST_SUITE_P (Documents, EmbeddedState, ::testing::Values (
    EmbeddedStateCase { "samePlugin", "MidiFile=\"/plugins/Arp.vst3\" MidiData=\"" + juce::MemoryBlock ("hello", 5).toBase64Encoding() + "\"", true, "hello" },
    EmbeddedStateCase { "sameFileElsewhere", "MidiFile=\"/mnt/old/Arp.vst3\" MidiData=\"" + juce::MemoryBlock ("hi", 2).toBase64Encoding() + "\"", true, "hi" },
    EmbeddedStateCase { "otherPlugin", "MidiFile=\"/plugins/Other.vst3\" MidiData=\"" + juce::MemoryBlock ("no", 2).toBase64Encoding() + "\"", false, "" },
    EmbeddedStateCase { "noData", "MidiFile=\"/plugins/Arp.vst3\"", true, "" },
    EmbeddedStateCase { "negativeSize", "MidiData=\"-1.AAAA\"", true, "" },
    EmbeddedStateCase { "impossibleSize", "MidiData=\"99999999999.AAAA\"", true, "" },
    EmbeddedStateCase { "notBase64", "MidiData=\"hello\"", true, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ChainStateDocument, UnreadableBlocksChangeNothing)
{
    ChainFixture chain;
    chain.fillMidi (SlotState::loaded);
    chain.processor->setViewMode (2);
    // A fixed seed gives the same random blocks on every run.
    juce::Random random (7);

    // Text that ends inside a multi-byte character (found by the fuzzer: it made the XML reader
    // read past the block).
    const unsigned char truncatedCharacter[] = { 'V', 'C', '2', '!', 0x1f, 0, 0xff, 0xff, '<', 'C', 'V', 0xcc };
    EXPECT_FALSE (chain.processor->restorePluginChain (truncatedCharacter, (int) sizeof (truncatedCharacter)));
    // setStateInformation returns nothing, so its effect is checked by the assertions after the
    // loop.
    chain.processor->setStateInformation (truncatedCharacter, (int) sizeof (truncatedCharacter));

    for (int size = 0; size < 64; ++size)
    {
        juce::MemoryBlock block ((size_t) size);

        for (size_t i = 0; i < block.getSize(); ++i)
            block[i] = (char) random.nextInt (256);

        // Even sizes from 4 on carry the right tag, so the length and text checks are reached. The
        // other sizes fail at the tag.
        if (size >= 4 && size % 2 == 0)
            block.copyFrom ("VC2!", 0, 4);

        EXPECT_FALSE (chain.processor->restorePluginChain (block.getData(), size));
        chain.processor->setStateInformation (block.getData(), size);
    }

    // The view mode, the plug-in's received states and the slot's readiness all match the start,
    // so no block changed anything.
    EXPECT_EQ ((int) chain.processor->getViewModeValue().getValue(), 2);
    EXPECT_TRUE (chain.midiPlugin->receivedStates.empty());
    EXPECT_FALSE (chain.processor->midiSlot.isReady());
}

} // namespace velmarin::test
