#pragma once

/** Counts the heap allocations, deallocations and blocking waits made by the current thread
    while it is alive (other threads' calls are not counted).

    A test executable that links this sees every entry into the heap (malloc, calloc, realloc,
    free, the aligned forms, and so every form of operator new and delete) and every call that can
    block on another thread (mutex, read-write and spin locks, their try and timed forms, condition
    variable waits and semaphore waits). With glibc the heap entries are replaced by ones that
    count and then call glibc's allocator; under AddressSanitizer, which owns the heap, they are
    counted through the sanitizer's allocation hooks instead. The blocking entries are interposed
    in both. ThreadSanitizer builds cannot link it. Only the innermost of nested guards counts. */
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

    int allocations() const noexcept { return allocationCount; }
    int deallocations() const noexcept { return deallocationCount; }
    int locks() const noexcept { return lockCount; }

private:
    friend struct RealtimeGuardAccess;

    int allocationCount = 0;
    int deallocationCount = 0;
    int lockCount = 0;
    RealtimeGuard* previous = nullptr;
};
