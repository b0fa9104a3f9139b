#include "chain/ChainStateDocument.h"

#include <limits>

namespace velmarin
{

namespace
{
    constexpr juce::uint32 framingMagic = 0x21324356;   // "VC2!" read as a little-endian number
}

void ChainStateDocument::write (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    const auto text = document.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto numBytes = text.getNumBytesAsUTF8();

    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    out.writeInt ((int) framingMagic);
    out.writeInt ((int) numBytes);
    out.write (text.toRawUTF8(), numBytes);
    out.writeByte (0);
}

std::unique_ptr<juce::XmlElement> ChainStateDocument::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != framingMagic)
        return {};

    const auto declaredLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto length = juce::jmin (declaredLength, (size_t) sizeInBytes - 8);

    if (length == 0)
        return {};

    // JUCE's XML reader walks past the end of text that ends inside a multi-byte sequence.
    const auto* text = reinterpret_cast<const char*> (bytes + 8);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}

int ChainStateDocument::parseInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;

    while (p.isDigit())
    {
        value = juce::jmin (value * 10 + (p.getAndAdvance() - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
    }

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

int ChainStateDocument::parseCapacity (const juce::String& text) noexcept
{
    return juce::jlimit (0, maximumCapacity, parseInteger (text));
}

juce::MemoryBlock ChainStateDocument::decodeState (const juce::String& text)
{
    juce::MemoryBlock block;
    const auto dot = text.indexOfChar ('.');

    if (dot < 0)
        return block;

    const auto declared = text.substring (0, dot).getLargeIntValue();
    const auto available = ((juce::int64) text.length() - dot - 1) * 6 / 8 + 1;

    if (declared < 0 || declared > available)
        return block;

    block.fromBase64Encoding (text);
    return block;
}

} // namespace velmarin
