#pragma once

#include <cstddef>

namespace velmarin::bench
{

/** What a thread did that a real-time thread must not do. */
struct OperationCounts
{
    std::size_t allocations = 0;
    std::size_t locks = 0;
};

/** Sees every heap allocation and mutex lock of the process, hosted plug-ins included, through
    interposed C library functions, and keeps the heap's size and its peak.

    Only executables that export these functions (CMake's ENABLE_EXPORTS) see the calls made by
    the plug-ins they load.
*/
class OperationCounter final
{
public:
    /** Counts of the calling thread since it started. */
    static OperationCounts getThreadCounts() noexcept;

    /** Bytes the process holds on the heap now, and the most it held since the last reset. */
    static std::size_t getHeapBytes() noexcept;
    static std::size_t getPeakHeapBytes() noexcept;
    static void resetPeakHeapBytes() noexcept;

    OperationCounter() = delete;
};

} // namespace velmarin::bench
