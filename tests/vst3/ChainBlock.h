#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmarin::test
{

/** The saved chain as the plug-in frames it: magic, the text's length, the text, a zero byte. */
inline std::vector<std::uint8_t> frame (const std::string& text)
{
    std::vector<std::uint8_t> block { 'V', 'C', '2', '!' };
    const auto length = (std::uint32_t) text.size();

    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((std::uint8_t) (length >> shift));

    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
    return block;
}

/** The text of a framed block, or nothing when the block is not framed that way. */
inline std::string documentOf (const std::vector<std::uint8_t>& block)
{
    if (block.size() < 9 || std::memcmp (block.data(), "VC2!", 4) != 0)
        return {};

    const auto length = (std::uint32_t) block[4] | (std::uint32_t) block[5] << 8 | (std::uint32_t) block[6] << 16 | (std::uint32_t) block[7] << 24;
    return std::string (block.begin() + 8, block.begin() + 8 + (std::ptrdiff_t) std::min<size_t> (length, block.size() - 8));
}

} // namespace velmarin::test
