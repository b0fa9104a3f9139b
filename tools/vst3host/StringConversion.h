#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <cstddef>
#include <string>

namespace velmarin::host
{

/** Converts UTF-16 text of at most maxChars code units (stopping early at a null) to UTF-8.
    Unpaired surrogates become U+FFFD so that plug-in strings never produce invalid UTF-8.
*/
std::string toUtf8 (const Steinberg::char16* text, std::size_t maxChars);

/** Reads a fixed-size 8-bit character array that may lack a terminating null. */
std::string fromFixedString (const Steinberg::char8* text, std::size_t maxChars);

/** Converts UTF-8 text to UTF-16; malformed sequences become U+FFFD. */
std::u16string toUtf16 (const std::string& text);

/** Writes text into a null-terminated UTF-16 array of capacity maxChars, truncating if needed. */
void copyToUtf16 (const std::string& text, Steinberg::char16* dest, std::size_t maxChars);

} // namespace velmarin::host
