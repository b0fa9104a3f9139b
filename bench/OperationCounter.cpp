/*
 * Replaces the C library's allocation functions and pthread mutex lock and trylock with versions
 * that count each call and then forward it. Allocations go to glibc's __libc_* functions, and
 * mutex calls go to the next definition found through dlsym. Call counts are thread_local, so
 * getThreadCounts reports only the calling thread. Heap totals are shared atomics updated with
 * relaxed ordering. Sizes come from malloc_usable_size, so the totals reflect the allocator's
 * block sizes, not the sizes requested.
 */
#include "bench/OperationCounter.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace
{
    thread_local std::size_t allocationsOnThisThread = 0;
    thread_local std::size_t locksOnThisThread = 0;

    std::atomic<std::size_t> heapBytes { 0 };
    std::atomic<std::size_t> peakHeapBytes { 0 };

    void noteAllocated (void* block) noexcept
    {
        // Counted before the null test, so a failed allocation still adds one.
        ++allocationsOnThisThread;

        if (block == nullptr)
            return;

        // fetch_add returns the old total, so the size is added again to get the new one. For
        // example, 100 bytes held plus a 32-byte block gives now = 132.
        const auto now = heapBytes.fetch_add (malloc_usable_size (block), std::memory_order_relaxed)
                         + malloc_usable_size (block);
        auto peak = peakHeapBytes.load (std::memory_order_relaxed);

        // A failed exchange reloads peak. The loop ends once this total is stored or another
        // thread has recorded one at least as high.
        while (now > peak && ! peakHeapBytes.compare_exchange_weak (peak, now, std::memory_order_relaxed))
        {
        }
    }

    void noteFreed (void* block) noexcept
    {
        if (block != nullptr)
            heapBytes.fetch_sub (malloc_usable_size (block), std::memory_order_relaxed);
    }

    using MutexFunction = int (*) (pthread_mutex_t*);

    // Looked up on first use: static initialisers elsewhere may lock before ours have run.
    MutexFunction findNext (std::atomic<MutexFunction>& cached, const char* name) noexcept
    {
        auto function = cached.load (std::memory_order_acquire);

        if (function == nullptr)
        {
            function = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
            cached.store (function, std::memory_order_release);
        }

        return function;
    }

    std::atomic<MutexFunction> nextLock { nullptr };
    std::atomic<MutexFunction> nextTryLock { nullptr };
}

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    __attribute__ ((visibility ("default"))) void* malloc (std::size_t size)
    {
        auto* block = __libc_malloc (size);
        noteAllocated (block);
        return block;
    }

    __attribute__ ((visibility ("default"))) void* calloc (std::size_t count, std::size_t size)
    {
        auto* block = __libc_calloc (count, size);
        noteAllocated (block);
        return block;
    }

    __attribute__ ((visibility ("default"))) void* realloc (void* previous, std::size_t size)
    {
        // The old block's bytes come off first, because realloc may move or free it.
        noteFreed (previous);
        // Every realloc counts as one allocation, even one that resizes in place. With size 0 the
        // returned pointer is counted as it is, which adds no bytes when it is null.
        auto* block = __libc_realloc (previous, size);

        // A failed realloc leaves the old block in place.
        noteAllocated (block != nullptr || size == 0 ? block : previous);
        return block;
    }

    __attribute__ ((visibility ("default"))) void* memalign (std::size_t alignment, std::size_t size)
    {
        auto* block = __libc_memalign (alignment, size);
        noteAllocated (block);
        return block;
    }

    __attribute__ ((visibility ("default"))) void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        // Goes through memalign, so it is counted only once.
        return memalign (alignment, size);
    }

    __attribute__ ((visibility ("default"))) int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        *result = memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    __attribute__ ((visibility ("default"))) void free (void* block)
    {
        noteFreed (block);
        __libc_free (block);
    }

    __attribute__ ((visibility ("default"))) int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        ++locksOnThisThread;
        // Counted before forwarding; trylock counts each attempt, whether or not it takes the
        // lock.
        return findNext (nextLock, "pthread_mutex_lock") (mutex);
    }

    __attribute__ ((visibility ("default"))) int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        ++locksOnThisThread;
        return findNext (nextTryLock, "pthread_mutex_trylock") (mutex);
    }
}

namespace velmarin::bench
{

OperationCounts OperationCounter::getThreadCounts() noexcept
{
    // Totals since the thread started. The difference between two reads on the same thread gives
    // the counts for that stretch.
    return { allocationsOnThisThread, locksOnThisThread };
}

std::size_t OperationCounter::getHeapBytes() noexcept
{
    return heapBytes.load (std::memory_order_relaxed);
}

std::size_t OperationCounter::getPeakHeapBytes() noexcept
{
    return peakHeapBytes.load (std::memory_order_relaxed);
}

void OperationCounter::resetPeakHeapBytes() noexcept
{
    // The peak restarts at the current total, so a later peak minus a reading taken just before
    // gives the growth.
    peakHeapBytes.store (heapBytes.load (std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace velmarin::bench
