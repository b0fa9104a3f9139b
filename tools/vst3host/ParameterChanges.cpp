/*
 * Keeps a fixed set of preallocated queues, of which the first usedQueues belong to parameters in
 * the current block. addParameterData hands out the next free queue, and clear() returns them all
 * for reuse.
 */
#include "ParameterChanges.h"

#include <algorithm>

namespace velmarin::host
{

using namespace Steinberg;

ParameterChanges::ParameterChanges (int32 maxParameters, int32 maxPointsPerParameter)
{
    // At least one queue is made, so a maxParameters of 0 still gives capacity 1.
    const auto numQueues = static_cast<std::size_t> (std::max<int32> (maxParameters, 1));
    queues.reserve (numQueues);

    for (std::size_t i = 0; i < numQueues; ++i)
        queues.push_back (std::make_unique<ParamValueQueue> (maxPointsPerParameter));
}

void ParameterChanges::clear() noexcept
{
    // Only queues in use are reset; the rest still carry kNoParamId from construction or an
    // earlier clear.
    for (int32 i = 0; i < usedQueues; ++i)
        queues[static_cast<std::size_t> (i)]->reset (Vst::kNoParamId);

    usedQueues = 0;
}

// Returns false whether no queue is free or addPoint refuses the point, for a negative offset or a
// full queue.
bool ParameterChanges::addChange (Vst::ParamID paramId, int32 sampleOffset, Vst::ParamValue value) noexcept
{
    int32 queueIndex = 0;
    auto* queue = addParameterData (paramId, queueIndex);

    if (queue == nullptr)
        return false;

    int32 pointIndex = 0;
    return queue->addPoint (sampleOffset, value, pointIndex) == kResultOk;
}

ParamValueQueue* ParameterChanges::findQueue (Vst::ParamID paramId) const noexcept
{
    for (int32 i = 0; i < usedQueues; ++i)
    {
        auto* queue = queues[static_cast<std::size_t> (i)].get();

        if (queue->getParameterId() == paramId)
            return queue;
    }

    return nullptr;
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return usedQueues;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= usedQueues)
        return nullptr;

    return queues[static_cast<std::size_t> (index)].get();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& paramId, int32& index)
{
    // A parameter already in the block reuses its queue, so each id occupies at most one queue.
    for (int32 i = 0; i < usedQueues; ++i)
    {
        auto* queue = queues[static_cast<std::size_t> (i)].get();

        if (queue->getParameterId() == paramId)
        {
            index = i;
            return queue;
        }
    }

    if (usedQueues >= getCapacity())
        return nullptr;

    // With capacity 3 and two queues in use, this takes queue 2, reports index 2 and leaves
    // usedQueues at 3; a fourth new id then gets null.
    auto* queue = queues[static_cast<std::size_t> (usedQueues)].get();
    queue->reset (paramId);
    index = usedQueues++;
    return queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID interfaceId, void** obj)
{
    QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE (interfaceId, obj, IParameterChanges::iid, IParameterChanges)

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ParameterChanges::addRef()
{
    return 1;
}

uint32 PLUGIN_API ParameterChanges::release()
{
    return 1;
}

} // namespace velmarin::host
