#pragma once

#include <array>
#include <cstddef>

namespace velmarin
{

/** Where everything sits in the list a host sees: the MIDI plug-in's block, then the synth's,
    each with three headers, then the parameters the hosted plug-in offers (OfferedParameters) up
    to the block's size, then spares for the places the plug-in does not use.

    The sizes come from the project (a first save fixes them), so that a parameter keeps its place
    from one load to the next. Publishing the hosted parameters, binding automation slots and
    saving all take their places and sizes from here.
*/
class ParameterLayout final
{
public:
    enum Block { midiBlock, synthBlock };

    static constexpr int headersPerBlock = 3;

    /** The size a first save gives a block whose plug-in offers this many parameters. */
    static int firstSaveSize (int numOffered) noexcept;

    /** Sizes of 0 or below make blocks of their headers only. */
    ParameterLayout (int midiBlockSize, int synthBlockSize) noexcept;

    int getBlockSize (Block block) const noexcept           { return sizes[(std::size_t) block]; }

    /** The place of the block's first header. */
    int getBlockStart (Block block) const noexcept;

    /** How many of a plug-in's offered parameters the block takes in, and how many spares fill it up. */
    int getNumAdopted (Block block, int numOffered) const noexcept;
    int getNumSpares (Block block, int numOffered) const noexcept;

    /** The place of the plug-in's offered parameter, or -1 when the block has no room for it. */
    int getPlaceOf (Block block, int offeredIndex) const noexcept;

private:
    std::array<int, 2> sizes;
};

} // namespace velmarin
