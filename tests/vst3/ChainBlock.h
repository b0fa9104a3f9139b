#pragma once

#include "ChainStateBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmarin::test
{

/** The saved chain as the plug-in frames it: magic, the text's length, the text, a zero byte. */
inline std::vector<std::uint8_t> frame (const std::string& text)
{
    return host::ChainStateBlock::frame (text).getBytes();
}

/** The text of a framed block, or nothing when the block is not framed that way. */
inline std::string documentOf (const std::vector<std::uint8_t>& block)
{
    return host::ChainStateBlock (block).getDocument();
}

} // namespace velmarin::test
