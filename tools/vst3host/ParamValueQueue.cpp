/*
 * Implements a fixed-capacity queue of parameter points, sorted by offset, that the host reuses
 * across blocks through reset().
 */
#include "ParamValueQueue.h"

#include <algorithm>

namespace velmarin::host
{

using namespace Steinberg;

// A request of zero or fewer points still gets room for one.
ParamValueQueue::ParamValueQueue (int32 maxPoints)
    : capacity (std::max<int32> (maxPoints, 1))
{
    // Reserving the full capacity here means the insert below never reallocates.
    points.reserve (static_cast<std::size_t> (capacity));
}

void ParamValueQueue::reset (Vst::ParamID newParameterId) noexcept
{
    parameterId = newParameterId;
    points.clear();
}

Vst::ParamID PLUGIN_API ParamValueQueue::getParameterId()
{
    return parameterId;
}

int32 PLUGIN_API ParamValueQueue::getPointCount()
{
    return static_cast<int32> (points.size());
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;

    const auto& point = points[static_cast<std::size_t> (index)];
    sampleOffset = point.sampleOffset;
    value = point.value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    if (sampleOffset < 0)
        return kInvalidArgument;

    // Binary search for the first point at or after the offset. With points at 0, 64 and 128,
    // offset 64 lands on index 1 and offset 100 on index 2.
    const auto position = std::lower_bound (points.begin(), points.end(), sampleOffset,
                                            [] (const Point& point, int32 offset) { return point.sampleOffset < offset; });

    if (position != points.end() && position->sampleOffset == sampleOffset)
    {
        position->value = value;
        index = static_cast<int32> (position - points.begin());
        return kResultOk;
    }

    // This is checked only after the replace case, so a full queue still accepts new values at
    // offsets it already holds.
    if (getPointCount() >= capacity)
        return kOutOfMemory;

    index = static_cast<int32> (position - points.begin());
    points.insert (position, { sampleOffset, value });
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID interfaceId, void** obj)
{
    QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE (interfaceId, obj, IParamValueQueue::iid, IParamValueQueue)

    *obj = nullptr;
    return kNoInterface;
}

// Returns a constant because the host owns the queue.
uint32 PLUGIN_API ParamValueQueue::addRef()
{
    return 1;
}

uint32 PLUGIN_API ParamValueQueue::release()
{
    return 1;
}

} // namespace velmarin::host
