#include "chain/ChainStateDocument.h"

#include <array>
#include <limits>
#include <string_view>

namespace velmarin
{

namespace
{
    constexpr juce::uint32 framingMagic = 0x21324356;   // "VC2!" read as a little-endian number

    /** The characters JUCE's XML writer leaves as they are; it writes every other one as an
        entity. Our text must stay byte for byte what that writer makes of the document.
    */
    constexpr auto plainXmlCharacters = []
    {
        std::array<bool, 128> plain {};

        for (auto c = 0; c < 128; ++c)
            plain[(size_t) c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        for (auto c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
            plain[(size_t) c] = true;

        return plain;
    }();

    bool isPlainXmlCharacter (char byte) noexcept
    {
        return (unsigned char) byte < 128 && plainXmlCharacters[(size_t) byte];
    }

    /** Writes an attribute's value escaped. Runs of plain characters, which make up all of an
        embedded state, go out in one write instead of one call per character.
    */
    void writeEscaped (juce::OutputStream& out, const juce::String& text)
    {
        const auto* next = text.toRawUTF8();

        for (;;)
        {
            const auto* runStart = next;

            while (isPlainXmlCharacter (*next))
                ++next;

            out.write (runStart, (size_t) (next - runStart));

            auto escaped = juce::CharPointer_UTF8 (next);
            const auto character = escaped.getAndAdvance();
            next = escaped.getAddress();

            switch (character)
            {
                case 0:   return;
                case '&': out << "&amp;"; break;
                case '"': out << "&quot;"; break;
                case '>': out << "&gt;"; break;
                case '<': out << "&lt;"; break;
                default:  out << "&#" << (int) character << ';'; break;
            }
        }
    }
}

void ChainStateDocument::write (const juce::XmlElement& document, juce::MemoryBlock& destination)
{
    jassert (document.getFirstChildElement() == nullptr);

    // The text goes straight into the destination, which is sized for it up front: a chain with
    // large hosted states would otherwise be copied and regrown several times over.
    size_t expectedBytes = 64;

    for (int i = 0; i < document.getNumAttributes(); ++i)
        expectedBytes += document.getAttributeName (i).getCharPointer().sizeInBytes()
                         + document.getAttributeValue (i).getCharPointer().sizeInBytes() + 4;

    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    out.preallocate (expectedBytes);
    out.writeInt ((int) framingMagic);
    out.writeInt (0);

    // One element on one line without a declaration, as JUCE's own writer would put it.
    out << "<" << document.getTagName();

    for (int i = 0; i < document.getNumAttributes(); ++i)
    {
        out << " " << document.getAttributeName (i) << "=\"";
        writeEscaped (out, document.getAttributeValue (i));
        out << "\"";
    }

    out << "/>";

    const auto end = out.getPosition();
    out.setPosition (4);
    out.writeInt ((int) (end - 8));
    out.setPosition (end);
    out.writeByte (0);
}

std::unique_ptr<juce::XmlElement> ChainStateDocument::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != framingMagic)
        return {};

    // Signed, as the framework's own reader takes it: a length of 2^31 or more is negative and
    // the block is not ours.
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return {};

    const auto length = juce::jmin (declaredLength, sizeInBytes - 8);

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
