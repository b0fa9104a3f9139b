#pragma once

#include "resources/ScrambledText.h"

#include <juce_core/juce_core.h>

namespace velmarin
{

/** The saved chain: one element in JUCE's binary framing ("VC2!", the text's length, the text on
    one line without a declaration, a zero byte), read and written here so that nothing the host
    hands back can make the processor misbehave.
*/
class ChainStateDocument final
{
public:
    static juce::Identifier rootTag()           { return VELMARIN_TEXT ("ChainState"); }
    static juce::Identifier viewMode()          { return VELMARIN_TEXT ("ChainViewMode"); }
    static juce::Identifier midiData()          { return VELMARIN_TEXT ("MidiData"); }
    static juce::Identifier midiFile()          { return VELMARIN_TEXT ("MidiFile"); }
    static juce::Identifier midiCapacity()      { return VELMARIN_TEXT ("midi_plugin_max_params"); }
    static juce::Identifier synthData()         { return VELMARIN_TEXT ("SynthData"); }
    static juce::Identifier synthFile()         { return VELMARIN_TEXT ("SynthFile"); }
    static juce::Identifier synthCapacity()     { return VELMARIN_TEXT ("SynthCapacity"); }

    /** Which plug-in of the slot's file, written only for a file that holds several. */
    static juce::Identifier midiPlugin()        { return VELMARIN_TEXT ("MidiPlugin"); }
    static juce::Identifier synthPlugin()       { return VELMARIN_TEXT ("SynthPlugin"); }

    /** The most host parameters one slot's block reserves; far above any real plug-in. */
    static constexpr int maximumCapacity = 32768;

    /** Writes the element, which has attributes and no children, in the framing. */
    static void write (const juce::XmlElement& document, juce::MemoryBlock& destination);

    /** The element of a block, or null when the block is not a readable document. */
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    /** Optional leading white space, an optional sign, then decimal digits up to the first other
        character; anything else reads as 0. Values beyond the int range are clamped.
    */
    static int parseInteger (const juce::String& text) noexcept;

    /** A capacity as saved: parsed, negative values as 0, large ones limited to maximumCapacity. */
    static int parseCapacity (const juce::String& text) noexcept;

    /** MemoryBlock::fromBase64Encoding, except that a size prefix the text cannot fill (negative,
        huge) decodes to nothing instead of asking for an impossible allocation.
    */
    static juce::MemoryBlock decodeState (const juce::String& text);
};

} // namespace velmarin
