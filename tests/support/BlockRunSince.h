#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace velmarin::test
{

/** Waits, for at most ten seconds, until a test's audio thread has counted a block since it
    stood at seen; true once it has. A test that works beside running audio starts each round
    with it, because the work may otherwise end before the thread has processed anything.
*/
inline bool blockRunSince (const std::atomic<int>& blocks, int seen)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (blocks.load() == seen && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    return blocks.load() != seen;
}

} // namespace velmarin::test
