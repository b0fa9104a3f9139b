/*
 * Derives places in the host's list from the two block sizes, which are fixed at construction.
 */
#include "chain/ParameterLayout.h"

#include "chain/ChainStateDocument.h"

#include <algorithm>

namespace velmarin
{

// Example: 10 offered parameters give 26, capped at the document's maximum capacity.
int ParameterLayout::firstSaveSize (int numOffered) noexcept
{
    // Room for the parameters a later version of the plug-in may add.
    return std::clamp (numOffered + 16, 0, ChainStateDocument::maximumCapacity);
}

ParameterLayout::ParameterLayout (int midiBlockSize, int synthBlockSize) noexcept
    : sizes { std::max (midiBlockSize, 0), std::max (synthBlockSize, 0) }
{
}

int ParameterLayout::getBlockStart (Block block) const noexcept
{
    // The synth block follows the MIDI block's headers and slots, so a MIDI size of 20 puts it at
    // 3 + 20 = 23.
    return block == midiBlock ? 0 : headersPerBlock + sizes[midiBlock];
}

int ParameterLayout::getNumAdopted (Block block, int numOffered) const noexcept
{
    return std::clamp (numOffered, 0, sizes[(std::size_t) block]);
}

int ParameterLayout::getNumSpares (Block block, int numOffered) const noexcept
{
    return sizes[(std::size_t) block] - getNumAdopted (block, numOffered);
}

int ParameterLayout::getPlaceOf (Block block, int offeredIndex) const noexcept
{
    // An offered index past the block's size has no place. Otherwise, with a MIDI size of 20,
    // synth index 4 sits at 23 + 3 + 4 = 30.
    if (offeredIndex < 0 || offeredIndex >= sizes[(std::size_t) block])
        return -1;

    return getBlockStart (block) + headersPerBlock + offeredIndex;
}

} // namespace velmarin
