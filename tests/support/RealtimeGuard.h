#pragma once

/** Counts heap allocations and mutex locks made by the current thread while it is alive.
    The test executable that links this replaces the global operator new and interposes
    pthread_mutex_lock, so anything that allocates or locks on the audio path shows up here. */
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

    int allocations() const noexcept { return allocationCount; }
    int locks() const noexcept { return lockCount; }

private:
    friend struct RealtimeGuardAccess;

    int allocationCount = 0;
    int lockCount = 0;
    RealtimeGuard* previous = nullptr;
};
