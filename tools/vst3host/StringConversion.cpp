/*
 * Converts text between UTF-8 std::string and the UTF-16 and fixed-size 8-bit arrays used by the
 * VST3 interfaces, passing every character through a single char32_t code point. The UTF-16 to
 * UTF-8 path pairs surrogates itself and hands each code point to appendUtf8. The UTF-8 to UTF-16
 * path walks the string with decodeUtf8 and hands each result to appendUtf16. Malformed units or
 * sequences become U+FFFD instead of being dropped.
 */
#include "StringConversion.h"

#include <algorithm>

namespace velmarin::host
{

namespace
{
constexpr char32_t replacementCharacter = 0xfffd;

bool isHighSurrogate (char32_t c) noexcept { return c >= 0xd800 && c <= 0xdbff; }
bool isLowSurrogate (char32_t c) noexcept  { return c >= 0xdc00 && c <= 0xdfff; }

// Picks 1 to 4 bytes by range; every caller passes at most 0x10FFFF and never a surrogate.
// Example: U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8 (std::string& dest, char32_t c)
{
    if (c < 0x80)
    {
        dest += static_cast<char> (c);
    }
    else if (c < 0x800)
    {
        dest += static_cast<char> (0xc0 | (c >> 6));
        dest += static_cast<char> (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        dest += static_cast<char> (0xe0 | (c >> 12));
        dest += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
        dest += static_cast<char> (0x80 | (c & 0x3f));
    }
    else
    {
        dest += static_cast<char> (0xf0 | (c >> 18));
        dest += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
        dest += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
        dest += static_cast<char> (0x80 | (c & 0x3f));
    }
}

// Code points above 0xFFFF are reduced by 0x10000 and split into ten-bit halves. U+1F600 becomes
// 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
void appendUtf16 (std::u16string& dest, char32_t c)
{
    if (c < 0x10000)
    {
        dest += static_cast<char16_t> (c);
        return;
    }

    c -= 0x10000;
    dest += static_cast<char16_t> (0xd800 + (c >> 10));
    dest += static_cast<char16_t> (0xdc00 + (c & 0x3ff));
}

/** Decodes one code point starting at index, advancing index past it. */
char32_t decodeUtf8 (const std::string& text, std::size_t& index) noexcept
{
    // Precondition: index < text.size(). The lead byte is always consumed, so toUtf16's loop
    // always advances, even on an invalid lead.
    const auto lead = static_cast<unsigned char> (text[index++]);

    if (lead < 0x80)
        return lead;

    int continuationBytes = 0;

    // Stray continuation bytes (10xxxxxx) and leads 0xF8 to 0xFF match no pattern and cost exactly
    // one byte.
    if ((lead & 0xe0) == 0xc0)
        continuationBytes = 1;
    else if ((lead & 0xf0) == 0xe0)
        continuationBytes = 2;
    else if ((lead & 0xf8) == 0xf0)
        continuationBytes = 3;
    else
        return replacementCharacter;

    static constexpr char32_t leadMasks[] = { 0, 0x1f, 0x0f, 0x07 };
    static constexpr char32_t shortestForm[] = { 0, 0x80, 0x800, 0x10000 };

    char32_t c = lead & leadMasks[continuationBytes];

    for (int i = 0; i < continuationBytes; ++i)
    {
        // A truncated or broken sequence returns before consuming the offending byte, so that byte
        // is decoded again as a new lead.
        if (index >= text.size())
            return replacementCharacter;

        const auto next = static_cast<unsigned char> (text[index]);

        if ((next & 0xc0) != 0x80)
            return replacementCharacter;

        c = (c << 6) | (next & 0x3f);
        ++index;
    }

    // Rejects overlong forms, values beyond U+10FFFF and encoded surrogates. For example, 0xC0
    // 0x80 decodes to 0, which is below the two-byte minimum 0x80.
    if (c < shortestForm[continuationBytes] || c > 0x10ffff || isHighSurrogate (c) || isLowSurrogate (c))
        return replacementCharacter;

    return c;
}
} // namespace

std::string toUtf8 (const Steinberg::char16* text, std::size_t maxChars)
{
    std::string result;

    if (text == nullptr)
        return result;

    // Stops at whichever comes first: maxChars units or a zero unit.
    for (std::size_t i = 0; i < maxChars && text[i] != 0; ++i)
    {
        char32_t c = static_cast<char16_t> (text[i]);

        if (isHighSurrogate (c))
        {
            // The partner is read only inside maxChars. A zero terminator is not a low surrogate,
            // so a trailing high surrogate becomes U+FFFD.
            const char32_t next = (i + 1 < maxChars) ? static_cast<char16_t> (text[i + 1]) : 0;

            if (isLowSurrogate (next))
            {
                // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i
                // consumes the low half.
                c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
                ++i;
            }
            else
            {
                c = replacementCharacter;
            }
        }
        else if (isLowSurrogate (c))
        {
            c = replacementCharacter;
        }

        appendUtf8 (result, c);
    }

    return result;
}

std::string fromFixedString (const Steinberg::char8* text, std::size_t maxChars)
{
    if (text == nullptr)
        return {};

    // Takes bytes up to the first null, or all maxChars bytes if there is none.
    const auto end = std::find (text, text + maxChars, '\0');
    return std::string (text, end);
}

std::u16string toUtf16 (const std::string& text)
{
    std::u16string result;
    // The byte count bounds the result: each code point needs at least as many UTF-8 bytes as
    // UTF-16 units, and each invalid byte yields one unit.
    result.reserve (text.size());

    for (std::size_t index = 0; index < text.size();)
        appendUtf16 (result, decodeUtf8 (text, index));

    return result;
}

void copyToUtf16 (const std::string& text, Steinberg::char16* dest, std::size_t maxChars)
{
    if (dest == nullptr || maxChars == 0)
        return;

    const auto converted = toUtf16 (text);
    // One slot is kept for the terminator. maxChars 0 returned above because maxChars - 1 would
    // wrap around.
    auto length = std::min (converted.size(), maxChars - 1);

    // Never leave half of a surrogate pair at the cut.
    if (length > 0 && length < converted.size() && isHighSurrogate (converted[length - 1]))
        --length;

    // Example: capacity 4 with units A, B, 0xD83D, 0xDE00 gives length 3, which is trimmed to 2,
    // so dest holds A, B, 0.
    std::copy (converted.begin(), converted.begin() + static_cast<std::ptrdiff_t> (length), dest);
    dest[length] = 0;
}

} // namespace velmarin::host
