#pragma once

#include <cstddef>

namespace velmarin::test
{

/** Counts heap allocations made by the calling thread while an instance is alive.

    Every malloc, calloc, realloc, aligned allocation and operator new of the process is seen,
    also those inside JUCE, the C++ library and, in executables that export symbols, loaded
    plug-in modules; other threads are not counted.
*/
class AllocationCounter final
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    std::size_t getCount() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
};

} // namespace velmarin::test
