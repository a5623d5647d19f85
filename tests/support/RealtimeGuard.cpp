#include "support/RealtimeGuard.h"

#include <cstdlib>
#include <new>

#if defined(__unix__)
#include <dlfcn.h>
#include <pthread.h>
#endif

namespace
{
thread_local RealtimeGuard* activeGuard = nullptr;
}

struct RealtimeGuardAccess
{
    static void countAllocation() noexcept
    {
        if (activeGuard != nullptr)
            ++activeGuard->allocationCount;
    }

    static void countLock() noexcept
    {
        if (activeGuard != nullptr)
            ++activeGuard->lockCount;
    }
};

RealtimeGuard::RealtimeGuard() : previous (activeGuard)
{
    activeGuard = this;
}

RealtimeGuard::~RealtimeGuard()
{
    activeGuard = previous;
}

namespace
{
void* allocate (std::size_t size)
{
    RealtimeGuardAccess::countAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    RealtimeGuardAccess::countAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;
    throw std::bad_alloc();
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
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    RealtimeGuardAccess::countAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    RealtimeGuardAccess::countAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

#if defined(__unix__)
// Every mutex lock of the process passes through here, JUCE's CriticalSection and std::mutex
// included; the real function is looked up once.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static LockFunction realLock = nullptr; // no static guard: that could itself lock
    if (realLock == nullptr)
        realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    RealtimeGuardAccess::countLock();
    return realLock (mutex);
}
#endif
