/*
 * Counts heap allocations per thread by intercepting the allocator. Under AddressSanitizer or
 * ThreadSanitizer this goes through the sanitizer's malloc hook. Otherwise malloc and its
 * relatives are defined here: each bumps a thread-local counter and forwards to the C library's
 * own entry points. An AllocationCounter records the counter when it is made, and getCount returns
 * the growth since then, so only allocations on that thread after construction count.
 */
#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // Clang reports sanitizers through __has_feature and GCC through __SANITIZE_ADDRESS__ or
  // __SANITIZE_THREAD__; both set the same macro.
  #define VELMARIN_TEST_UNDER_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VELMARIN_TEST_UNDER_SANITIZER 1
#endif

namespace
{
    // Being thread_local, the counter never sees allocations from other threads and needs no
    // atomics.
    thread_local std::size_t allocationsOnThisThread = 0;

    void noteAllocation() noexcept { ++allocationsOnThisThread; }
}

#if VELMARIN_TEST_UNDER_SANITIZER
// The sanitizer owns malloc, and calls it before anything of ours could run; it reports every allocation to this hook instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
    void mallocHook (const volatile void*, std::size_t) { noteAllocation(); }
    // Frees are not counted; only acquiring memory is.
    void freeHook (const volatile void*) {}

    // Initialising a namespace-scope constant installs the hooks during static initialisation,
    // before any test runs.
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
}
#else
// Exported, so that plug-in modules loaded into a test see them too.
 #define VELMARIN_EXPORTED __attribute__ ((visibility ("default")))

extern "C"
{
    // Calling these rather than malloc keeps the wrappers below from recursing into themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    VELMARIN_EXPORTED void* malloc (std::size_t size)                         { noteAllocation(); return __libc_malloc (size); }
    VELMARIN_EXPORTED void* calloc (std::size_t count, std::size_t size)      { noteAllocation(); return __libc_calloc (count, size); }
    // Every call counts, whatever its size or pointer.
    VELMARIN_EXPORTED void* realloc (void* p, std::size_t size)               { noteAllocation(); return __libc_realloc (p, size); }
    VELMARIN_EXPORTED void* memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
    VELMARIN_EXPORTED void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

    VELMARIN_EXPORTED int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports failure through its return value rather than errno, so a null
        // block becomes ENOMEM.
        return *result != nullptr ? 0 : ENOMEM;
    }
}
#endif

namespace velmarin::test
{

AllocationCounter::AllocationCounter() noexcept
    : startCount (allocationsOnThisThread)
{
}

AllocationCounter::~AllocationCounter() = default;

std::size_t AllocationCounter::getCount() const noexcept
{
    // If the counter stood at 40 at construction and now stands at 43, the result is 3.
    return allocationsOnThisThread - startCount;
}

} // namespace velmarin::test
