#include "support/RealtimeGuard.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVANE_SANITIZER_OWNS_THE_HEAP 1
#endif
#if __has_feature(thread_sanitizer)
#define HALVANE_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HALVANE_SANITIZER_OWNS_THE_HEAP 1
#endif
#if defined(__SANITIZE_THREAD__)
#define HALVANE_THREAD_SANITIZER 1
#endif

#if defined(HALVANE_THREAD_SANITIZER)
// The lock interposers below call the C library directly, past ThreadSanitizer's own
// interceptors, which would then see no lock and report races that are none. (The
// ThreadSanitizer configuration builds only the concurrency test, which does not link this.)
#error "The real-time guard cannot be linked into a ThreadSanitizer build"
#endif

#if defined(__GLIBC__)
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#endif

#if defined(HALVANE_SANITIZER_OWNS_THE_HEAP)
// The sanitizers' runtimes define this (sanitizer/allocator_interface.h declares it, a header GCC
// does not install).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*allocated) (const volatile void*,
                                                                             std::size_t),
                                                          void (*deallocated) (const volatile void*));
#endif

namespace
{
// Initial-exec: reading it must never allocate, or counting would recurse.
thread_local RealtimeGuard* activeGuard __attribute__ ((tls_model ("initial-exec"))) = nullptr;
} // namespace

struct RealtimeGuardAccess
{
    static void countAllocation() noexcept
    {
        if (activeGuard != nullptr)
            ++activeGuard->allocationCount;
    }

    static void countDeallocation() noexcept
    {
        if (activeGuard != nullptr)
            ++activeGuard->deallocationCount;
    }

    static void countLock() noexcept
    {
        if (activeGuard != nullptr)
            ++activeGuard->lockCount;
    }
};

#if defined(HALVANE_SANITIZER_OWNS_THE_HEAP)
// AddressSanitizer's allocator serves every heap entry, operator new and delete included, and
// calls these after each allocation and before each deallocation.
namespace
{
void countHookedAllocation (const volatile void*, std::size_t) noexcept
{
    RealtimeGuardAccess::countAllocation();
}

void countHookedDeallocation (const volatile void*) noexcept
{
    RealtimeGuardAccess::countDeallocation();
}

bool installAllocationHooks() noexcept
{
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks (countHookedAllocation, countHookedDeallocation) != 0;
    return installed;
}

const bool allocationHooksInstalledAtStart = installAllocationHooks();
} // namespace
#endif

RealtimeGuard::RealtimeGuard() : previous (activeGuard)
{
#if defined(HALVANE_SANITIZER_OWNS_THE_HEAP)
    // A guard that cannot see the heap would pass every test it is in.
    if (!allocationHooksInstalledAtStart && !installAllocationHooks())
    {
        std::fputs ("RealtimeGuard: the sanitizer refused the allocation hooks\n", stderr);
        std::abort();
    }
#endif
    activeGuard = this;
}

RealtimeGuard::~RealtimeGuard()
{
    activeGuard = previous;
}

#if defined(__GLIBC__) && !defined(HALVANE_SANITIZER_OWNS_THE_HEAP)
// glibc lets a program replace its allocator's public entries; these count and hand over to the
// allocator's own implementations, which glibc exports under these names, so no lookup is needed
// (a dlsym lookup at start-up could itself allocate and recurse). operator new and delete in every
// form reach these through the C++ runtime.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* block, std::size_t size);
    void __libc_free (void* block);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void* __libc_valloc (std::size_t size);
    void* __libc_pvalloc (std::size_t size);
}

namespace
{
bool isPowerOfTwo (std::size_t value) noexcept
{
    return value != 0 && (value & (value - 1)) == 0;
}

void* reallocateCounted (void* block, std::size_t size) noexcept
{
    // As AddressSanitizer's hooks count it: a new block, the old one freed, or both.
    if (block == nullptr || size != 0)
        RealtimeGuardAccess::countAllocation();
    if (block != nullptr)
        RealtimeGuardAccess::countDeallocation();
    return __libc_realloc (block, size);
}
} // namespace

extern "C" void* malloc (std::size_t size) noexcept
{
    RealtimeGuardAccess::countAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    RealtimeGuardAccess::countAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* block, std::size_t size) noexcept
{
    return reallocateCounted (block, size);
}

extern "C" void* reallocarray (void* block, std::size_t count, std::size_t size) noexcept
{
    std::size_t total = 0;
    if (__builtin_mul_overflow (count, size, &total))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return reallocateCounted (block, total);
}

extern "C" void free (void* block) noexcept
{
    if (block != nullptr)
        RealtimeGuardAccess::countDeallocation();
    __libc_free (block);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    RealtimeGuardAccess::countAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    if (!isPowerOfTwo (alignment))
    {
        errno = EINVAL;
        return nullptr;
    }
    RealtimeGuardAccess::countAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (!isPowerOfTwo (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;
    RealtimeGuardAccess::countAllocation();
    void* block = __libc_memalign (alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

extern "C" void* valloc (std::size_t size) noexcept
{
    RealtimeGuardAccess::countAllocation();
    return __libc_valloc (size);
}

extern "C" void* pvalloc (std::size_t size) noexcept
{
    RealtimeGuardAccess::countAllocation();
    return __libc_pvalloc (size);
}
#elif !defined(__GLIBC__)
// Without glibc only the C++ heap entries are seen.
namespace
{
void* allocate (std::size_t size)
{
    RealtimeGuardAccess::countAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void deallocate (void* p) noexcept
{
    if (p != nullptr)
        RealtimeGuardAccess::countDeallocation();
    std::free (p);
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void operator delete (void* p) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p) noexcept
{
    deallocate (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    deallocate (p);
}
#endif

#if defined(__GLIBC__)
// Every blocking entry of the process passes through these: JUCE's CriticalSection and
// WaitableEvent, std::mutex, std::shared_mutex and std::condition_variable included. Each counts
// and calls the C library's function, looked up once. The lookup takes no lock through these and
// allocates only through the C library's own allocator, so it cannot recurse.
namespace
{
template <typename Function>
Function realEntry (std::atomic<Function>& cache, const char* name, const char* version = nullptr) noexcept
{
    Function entry = cache.load (std::memory_order_acquire);
    if (entry == nullptr)
    {
        void* found = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name);
        if (found == nullptr)
        {
            std::fputs ("RealtimeGuard: the C library has no ", stderr);
            std::fputs (name, stderr);
            std::fputs ("\n", stderr);
            std::abort();
        }
        entry = reinterpret_cast<Function> (found);
        cache.store (entry, std::memory_order_release);
    }
    return entry;
}

// The condition variable's functions have an older form of another layout under the same name;
// an unversioned lookup could find that one.
constexpr const char* conditionVersion = "GLIBC_2.3.2";
} // namespace

// Whether each may throw repeats the C library's declaration: its cancellation points
// (the waits) may unwind, the rest may not.
#define HALVANE_COUNTED_BLOCKING_ENTRY(name, version, parameters, arguments, unwinds)                        \
    extern "C" int name parameters noexcept (!unwinds)                                                       \
    {                                                                                                        \
        static std::atomic<int (*) parameters> cache{nullptr};                                               \
        RealtimeGuardAccess::countLock();                                                                    \
        return realEntry (cache, #name, version) arguments;                                                  \
    }

HALVANE_COUNTED_BLOCKING_ENTRY (pthread_mutex_lock, nullptr, (pthread_mutex_t * m), (m), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_mutex_trylock, nullptr, (pthread_mutex_t * m), (m), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_mutex_timedlock, nullptr, (pthread_mutex_t * m, const timespec* t),
                                (m, t), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_mutex_clocklock, nullptr,
                                (pthread_mutex_t * m, clockid_t c, const timespec* t), (m, c, t), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_rwlock_rdlock, nullptr, (pthread_rwlock_t * l), (l), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_rwlock_wrlock, nullptr, (pthread_rwlock_t * l), (l), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_rwlock_tryrdlock, nullptr, (pthread_rwlock_t * l), (l), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_rwlock_trywrlock, nullptr, (pthread_rwlock_t * l), (l), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_rwlock_timedrdlock, nullptr,
                                (pthread_rwlock_t * l, const timespec* t), (l, t), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_rwlock_timedwrlock, nullptr,
                                (pthread_rwlock_t * l, const timespec* t), (l, t), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_rwlock_clockrdlock, nullptr,
                                (pthread_rwlock_t * l, clockid_t c, const timespec* t), (l, c, t), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_rwlock_clockwrlock, nullptr,
                                (pthread_rwlock_t * l, clockid_t c, const timespec* t), (l, c, t), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_spin_lock, nullptr, (pthread_spinlock_t * l), (l), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_spin_trylock, nullptr, (pthread_spinlock_t * l), (l), false)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_cond_wait, conditionVersion, (pthread_cond_t * c, pthread_mutex_t* m),
                                (c, m), true)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_cond_timedwait, conditionVersion,
                                (pthread_cond_t * c, pthread_mutex_t* m, const timespec* t), (c, m, t), true)
HALVANE_COUNTED_BLOCKING_ENTRY (pthread_cond_clockwait, nullptr,
                                (pthread_cond_t * c, pthread_mutex_t* m, clockid_t k, const timespec* t),
                                (c, m, k, t), true)
HALVANE_COUNTED_BLOCKING_ENTRY (sem_wait, nullptr, (sem_t * s), (s), true)
HALVANE_COUNTED_BLOCKING_ENTRY (sem_trywait, nullptr, (sem_t * s), (s), false)
HALVANE_COUNTED_BLOCKING_ENTRY (sem_timedwait, nullptr, (sem_t * s, const timespec* t), (s, t), true)
HALVANE_COUNTED_BLOCKING_ENTRY (sem_clockwait, nullptr, (sem_t * s, clockid_t c, const timespec* t),
                                (s, c, t), true)

#undef HALVANE_COUNTED_BLOCKING_ENTRY
#endif
