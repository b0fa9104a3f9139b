#include "processor/HostedSlot.h"

#include <thread>

namespace velmarin
{

const OfferedParameters& HostedSlot::getOfferedParameters()
{
    if (! offeredParameters.has_value())
        offeredParameters.emplace (*instance);

    return *offeredParameters;
}

void HostedSlot::takeOutOfChain() noexcept
{
    for (;;)
    {
        int expected = ready;

        if (state.compare_exchange_weak (expected, notReady, std::memory_order_acq_rel, std::memory_order_acquire)
            || expected == notReady)
            return;

        // The audio thread is inside the instance for at most one block.
        std::this_thread::yield();
    }
}

} // namespace velmarin
