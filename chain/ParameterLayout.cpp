#include "chain/ParameterLayout.h"

#include "chain/ChainStateDocument.h"

#include <algorithm>

namespace velmarin
{

int ParameterLayout::firstSaveSize (int numHostedParameters) noexcept
{
    // Room for the parameters a later version of the plug-in may add.
    return std::clamp (numHostedParameters + 16, 0, ChainStateDocument::maximumCapacity);
}

ParameterLayout::ParameterLayout (int midiBlockSize, int synthBlockSize) noexcept
    : sizes { std::max (midiBlockSize, 0), std::max (synthBlockSize, 0) }
{
}

int ParameterLayout::getBlockStart (Block block) const noexcept
{
    return block == midiBlock ? 0 : headersPerBlock + sizes[midiBlock];
}

int ParameterLayout::getNumAdopted (Block block, int numHostedParameters) const noexcept
{
    return std::clamp (numHostedParameters, 0, sizes[(std::size_t) block]);
}

int ParameterLayout::getNumSpares (Block block, int numHostedParameters) const noexcept
{
    return sizes[(std::size_t) block] - getNumAdopted (block, numHostedParameters);
}

int ParameterLayout::getPlaceOf (Block block, int hostedIndex) const noexcept
{
    if (hostedIndex < 0 || hostedIndex >= sizes[(std::size_t) block])
        return -1;

    return getBlockStart (block) + headersPerBlock + hostedIndex;
}

} // namespace velmarin
