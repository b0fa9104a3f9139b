/*
 * Builds and reads the byte block that holds the chain's state: four marker bytes, a 32-bit
 * little-endian length, the text of a single-element XML document and a trailing zero byte. frame
 * does the wrapping, and forPlugins writes the element from plug-in paths and names.
 * findFramingProblem, getAttribute and getCapacity read the block back, each going through
 * getDocument, which strips and clamps the framing. Attribute values are escaped on the way in and
 * unescaped on the way out by the helpers at the top.
 */
#include "ChainStateBlock.h"

#include <algorithm>
#include <cstring>

namespace velmarin::host
{

namespace
{
    // Compared byte for byte against the first four bytes of a block; the length field follows at
    // offsets 4 to 7.
    constexpr char magic[] = { 'V', 'C', '2', '!' };
    constexpr std::size_t headerSize = 8;
    constexpr const char* rootTag = "<ChainState";

    // Escapes all five XML special characters, so a value can sit between either kind of quote
    // without ending it early.
    std::string escape (const std::string& text)
    {
        std::string result;

        for (auto c : text)
        {
            switch (c)
            {
                case '&':  result += "&amp;"; break;
                case '<':  result += "&lt;"; break;
                case '>':  result += "&gt;"; break;
                case '"':  result += "&quot;"; break;
                case '\'': result += "&apos;"; break;
                default:   result += c; break;
            }
        }

        return result;
    }

    // Encodes one code point as UTF-8 in one to four bytes; 0xE9, for example, gives 0xC3 0xA9.
    void appendUtf8 (std::string& out, unsigned long codePoint)
    {
        if (codePoint < 0x80)
        {
            out += (char) codePoint;
        }
        else if (codePoint < 0x800)
        {
            out += (char) (0xc0 | (codePoint >> 6));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            out += (char) (0xe0 | (codePoint >> 12));
            out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (codePoint >> 18));
            out += (char) (0x80 | ((codePoint >> 12) & 0x3f));
            out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            out += (char) (0x80 | (codePoint & 0x3f));
        }
    }

    // Turns the five named entities and decimal or hexadecimal character references back into
    // text, so "&#65;" and "&#x41;" both give "A". An unknown entity stays as written, and an
    // ampersand with no later semicolon is copied as a plain character.
    std::string unescape (const std::string& text)
    {
        static constexpr std::pair<const char*, char> named[] {
            { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }
        };

        std::string result;
        std::size_t i = 0;

        while (i < text.size())
        {
            const auto end = text.find (';', i);

            if (text[i] != '&' || end == std::string::npos)
            {
                result += text[i++];
                continue;
            }

            const auto entity = text.substr (i + 1, end - i - 1);
            const auto* known = std::find_if (std::begin (named), std::end (named),
                                              [&] (const auto& n) { return entity == n.first; });

            if (known != std::end (named))
                result += known->second;
            else if (entity.size() > 1 && entity[0] == '#')
                appendUtf8 (result, entity[1] == 'x' ? std::strtoul (entity.c_str() + 2, nullptr, 16)
                                                     : std::strtoul (entity.c_str() + 1, nullptr, 10));
            else
                result += "&" + entity + ";";

            i = end + 1;
        }

        return result;
    }

    bool isSpace (char c)   { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}

ChainStateBlock ChainStateBlock::forPlugins (const std::string& midiPluginPath, const std::string& synthPluginPath,
                                             const std::string& midiPluginName, const std::string& synthPluginName)
{
    // Attributes are always written with double quotes. Names are added only when non-empty, so
    // getAttribute gives nothing for a name that was not given.
    auto document = std::string (rootTag) + " ChainViewMode=\"2\" " + midiFile + "=\"" + escape (midiPluginPath)
                  + "\" " + synthFile + "=\"" + escape (synthPluginPath) + "\"";

    if (! midiPluginName.empty())
        document += std::string (" ") + midiPlugin + "=\"" + escape (midiPluginName) + "\"";

    if (! synthPluginName.empty())
        document += std::string (" ") + synthPlugin + "=\"" + escape (synthPluginName) + "\"";

    return frame (document + "/>");
}

ChainStateBlock ChainStateBlock::frame (const std::string& documentText)
{
    std::vector<std::uint8_t> framed (std::begin (magic), std::end (magic));
    const auto length = (std::uint32_t) documentText.size();

    // Least significant byte first: a 300-character document gives 0x2C 0x01 0x00 0x00.
    for (int shift = 0; shift < 32; shift += 8)
        framed.push_back ((std::uint8_t) (length >> shift));

    framed.insert (framed.end(), documentText.begin(), documentText.end());
    // The zero byte is not counted in the length field.
    framed.push_back (0);
    return ChainStateBlock (std::move (framed));
}

ChainStateBlock::ChainStateBlock (std::vector<std::uint8_t> data)
    : bytes (std::move (data))
{
}

std::string ChainStateBlock::findFramingProblem() const
{
    if (bytes.size() <= headerSize || ! std::equal (std::begin (magic), std::end (magic), bytes.begin()))
        return "it does not start with Velmarin's state marker";

    const auto length = (std::uint32_t) bytes[4] | (std::uint32_t) bytes[5] << 8
                      | (std::uint32_t) bytes[6] << 16 | (std::uint32_t) bytes[7] << 24;

    // A length smaller than the space left is accepted, which leaves room for the trailing zero
    // byte; zero or a larger length is rejected.
    if (length == 0 || length > bytes.size() - headerSize)
        return "its length field does not match its size";

    if (getDocument().rfind (rootTag, 0) != 0)
        return "it holds no chain";

    return {};
}

std::string ChainStateBlock::getDocument() const
{
    if (bytes.size() <= headerSize || ! std::equal (std::begin (magic), std::end (magic), bytes.begin()))
        return {};

    const auto length = (std::size_t) bytes[4] | (std::size_t) bytes[5] << 8
                      | (std::size_t) bytes[6] << 16 | (std::size_t) bytes[7] << 24;
    const auto* text = reinterpret_cast<const char*> (bytes.data() + headerSize);
    // Clamped to the bytes present, so a length field larger than the block still yields only the
    // text that is there.
    return std::string (text, std::min (length, bytes.size() - headerSize));
}

std::optional<std::string> ChainStateBlock::getAttribute (const std::string& name) const
{
    const auto document = getDocument();

    if (document.rfind (rootTag, 0) != 0)
        return std::nullopt;

    // Walks the element's attributes one by one, so that a name inside another attribute's
    // value is never taken for an attribute.
    auto i = std::strlen (rootTag);

    for (;;)
    {
        while (i < document.size() && isSpace (document[i]))
            ++i;

        const auto nameStart = i;

        while (i < document.size() && document[i] != '=' && document[i] != '>' && document[i] != '/' && ! isSpace (document[i]))
            ++i;

        // Ends the walk with nothing at '>', at '/', at the end of the text, or at any name not
        // followed by '=' and a quote. A malformed element thus yields no attribute rather than a
        // misread one.
        if (i == nameStart || i + 1 >= document.size() || document[i] != '=')
            return std::nullopt;

        const auto attributeName = document.substr (nameStart, i - nameStart);
        const auto quote = document[i + 1];

        if (quote != '"' && quote != '\'')
            return std::nullopt;

        // The value runs to the next quote of the same kind; the other kind of quote may appear
        // inside it.
        const auto valueEnd = document.find (quote, i + 2);

        if (valueEnd == std::string::npos)
            return std::nullopt;

        if (attributeName == name)
            return unescape (document.substr (i + 2, valueEnd - i - 2));

        i = valueEnd + 1;
    }
}

int ChainStateBlock::getCapacity (const std::string& name) const
{
    const auto text = getAttribute (name).value_or ("");

    // At most nine digits keeps the value at or below 999999999, well inside int for std::stoi.
    // Signs, spaces and other text give 0, while leading zeros are allowed, so "007" gives 7.
    if (text.empty() || text.size() > 9 || ! std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return 0;

    return std::stoi (text);
}

} // namespace velmarin::host
