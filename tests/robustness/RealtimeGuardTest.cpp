// The real-time tests' zero counts mean something only if the guard sees every way onto the heap
// and every way to block, on the thread it guards and nowhere else.

#include "support/RealtimeGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#if !defined(__cpp_sized_deallocation)
// Clang declares the sized forms only with -fsized-deallocation; the C++ runtime defines them all
// the same, and a program may call them.
void operator delete (void* block, std::size_t size) noexcept;
void operator delete[] (void* block, std::size_t size) noexcept;
void operator delete (void* block, std::size_t size, std::align_val_t alignment) noexcept;
#endif

namespace
{
// Every block a case makes escapes through this, so that no call can be left out as unused.
void* volatile escaped = nullptr;

struct Counts
{
    int allocations = 0;
    int deallocations = 0;
    int locks = 0;
};

struct EntryCase
{
    const char* name;
    void (*prepare)(); // before the guard
    void (*run)();     // guarded
    void (*finish)();  // after the guard
    Counts expected;
};

void PrintTo (const EntryCase& entryCase, std::ostream* out)
{
    *out << entryCase.name;
}

void nothing() {}
void freeEscaped()
{
    std::free (escaped);
}
void mallocEscaped()
{
    escaped = std::malloc (48);
}
void newEscaped()
{
    escaped = ::operator new (48);
}
void newArrayEscaped()
{
    escaped = ::operator new[] (48);
}

constexpr auto overAlignment = static_cast<std::align_val_t> (64);
void newAlignedEscaped()
{
    escaped = ::operator new (48, overAlignment);
}
void newAlignedArrayEscaped()
{
    escaped = ::operator new[] (48, overAlignment);
}

timespec aMomentAgo (clockid_t clock)
{
    timespec now{};
    clock_gettime (clock, &now);
    now.tv_sec -= 1;
    return now;
}

// Shared between a case's steps; made before the guard, so that making them is not counted.
// All zero is glibc's static initialiser for each (its macros spell the zeros in a way the
// warnings object to).
pthread_mutex_t mutex{};
pthread_rwlock_t readWriteLock{};
pthread_cond_t condition{};
pthread_spinlock_t spinLock;
sem_t semaphore;
std::mutex standardMutex;
std::shared_mutex sharedMutex;
std::condition_variable standardCondition;

void makeSemaphore()
{
    sem_init (&semaphore, 0, 1);
}
void destroySemaphore()
{
    sem_destroy (&semaphore);
}
void makeSpinLock()
{
    pthread_spin_init (&spinLock, PTHREAD_PROCESS_PRIVATE);
}
void unlockMutex()
{
    pthread_mutex_unlock (&mutex);
}
void unlockReadWriteLock()
{
    pthread_rwlock_unlock (&readWriteLock);
}
void unlockSpinLock()
{
    pthread_spin_unlock (&spinLock);
    pthread_spin_destroy (&spinLock);
}

const EntryCase heapEntries[] = {
    {"malloc", nothing, mallocEscaped, freeEscaped, {1, 0, 0}},
    {"calloc", nothing, [] { escaped = std::calloc (6, 8); }, freeEscaped, {1, 0, 0}},
    {"reallocOfNothing", nothing, [] { escaped = std::realloc (nullptr, 48); }, freeEscaped, {1, 0, 0}},
    {"reallocToLarger",
     mallocEscaped,
     [] { escaped = std::realloc (escaped, 4096); },
     freeEscaped,
     {1, 1, 0}},
    {"reallocToZero", mallocEscaped, [] { escaped = std::realloc (escaped, 0); }, freeEscaped, {0, 1, 0}},
    {"reallocarray", nothing, [] { escaped = reallocarray (nullptr, 6, 8); }, freeEscaped, {1, 0, 0}},
    {"free", mallocEscaped, freeEscaped, nothing, {0, 1, 0}},
    {"aligned_alloc", nothing, [] { escaped = std::aligned_alloc (64, 128); }, freeEscaped, {1, 0, 0}},
    {"posix_memalign",
     nothing,
     []
     {
         void* block = nullptr;
         if (posix_memalign (&block, 64, 48) == 0)
             escaped = block;
     },
     freeEscaped,
     {1, 0, 0}},
    {"memalign", nothing, [] { escaped = memalign (64, 48); }, freeEscaped, {1, 0, 0}},
    {"valloc", nothing, [] { escaped = valloc (48); }, freeEscaped, {1, 0, 0}},
    {"pvalloc", nothing, [] { escaped = pvalloc (48); }, freeEscaped, {1, 0, 0}},
    {"operatorNew", nothing, newEscaped, [] { ::operator delete (escaped); }, {1, 0, 0}},
    {"operatorNewNothrow",
     nothing,
     [] { escaped = ::operator new (48, std::nothrow); },
     [] { ::operator delete (escaped); },
     {1, 0, 0}},
    {"operatorNewArray", nothing, newArrayEscaped, [] { ::operator delete[] (escaped); }, {1, 0, 0}},
    {"operatorNewArrayNothrow",
     nothing,
     [] { escaped = ::operator new[] (48, std::nothrow); },
     [] { ::operator delete[] (escaped); },
     {1, 0, 0}},
    {"operatorNewAligned",
     nothing,
     newAlignedEscaped,
     [] { ::operator delete (escaped, overAlignment); },
     {1, 0, 0}},
    {"operatorNewAlignedNothrow",
     nothing,
     [] { escaped = ::operator new (48, overAlignment, std::nothrow); },
     [] { ::operator delete (escaped, overAlignment); },
     {1, 0, 0}},
    {"operatorNewAlignedArray",
     nothing,
     newAlignedArrayEscaped,
     [] { ::operator delete[] (escaped, overAlignment); },
     {1, 0, 0}},
    {"operatorDelete", newEscaped, [] { ::operator delete (escaped); }, nothing, {0, 1, 0}},
    {"operatorDeleteSized", newEscaped, [] { ::operator delete (escaped, 48); }, nothing, {0, 1, 0}},
    {"operatorDeleteArray", newArrayEscaped, [] { ::operator delete[] (escaped); }, nothing, {0, 1, 0}},
    {"operatorDeleteArraySized",
     newArrayEscaped,
     [] { ::operator delete[] (escaped, 48); },
     nothing,
     {0, 1, 0}},
    {"operatorDeleteAligned",
     newAlignedEscaped,
     [] { ::operator delete (escaped, overAlignment); },
     nothing,
     {0, 1, 0}},
    {"operatorDeleteAlignedSized",
     newAlignedEscaped,
     [] { ::operator delete (escaped, 48, overAlignment); },
     nothing,
     {0, 1, 0}},
    {"operatorDeleteAlignedArray",
     newAlignedArrayEscaped,
     [] { ::operator delete[] (escaped, overAlignment); },
     nothing,
     {0, 1, 0}},
    // The framework's containers allocate with malloc and realloc, not operator new.
    {"juceHeapBlock",
     nothing,
     []
     {
         juce::HeapBlock<float> block (64);
         escaped = block.get();
     },
     nothing,
     {1, 1, 0}},
    {"juceAudioBuffer",
     nothing,
     []
     {
         juce::AudioBuffer<float> buffer (2, 64);
         escaped = buffer.getWritePointer (1);
     },
     nothing,
     {1, 1, 0}},
    {"juceArrayGrowing",
     nothing,
     []
     {
         juce::Array<int> array;
         array.add (1);
         escaped = array.data();
     },
     nothing,
     {1, 1, 0}},
};

const EntryCase blockingEntries[] = {
    {"pthread_mutex_lock", nothing, [] { pthread_mutex_lock (&mutex); }, unlockMutex, {0, 0, 1}},
    {"pthread_mutex_trylock", nothing, [] { pthread_mutex_trylock (&mutex); }, unlockMutex, {0, 0, 1}},
    {"pthread_mutex_timedlock",
     nothing,
     []
     {
         const auto past = aMomentAgo (CLOCK_REALTIME);
         pthread_mutex_timedlock (&mutex, &past);
     },
     unlockMutex,
     {0, 0, 1}},
    {"pthread_mutex_clocklock",
     nothing,
     []
     {
         const auto past = aMomentAgo (CLOCK_MONOTONIC);
         pthread_mutex_clocklock (&mutex, CLOCK_MONOTONIC, &past);
     },
     unlockMutex,
     {0, 0, 1}},
    {"stdMutexLock", nothing, [] { standardMutex.lock(); }, [] { standardMutex.unlock(); }, {0, 0, 1}},
    {"stdMutexTryLock",
     nothing,
     [] { escaped = standardMutex.try_lock() ? &standardMutex : nullptr; },
     [] { standardMutex.unlock(); },
     {0, 0, 1}},
    {"pthread_rwlock_rdlock",
     nothing,
     [] { pthread_rwlock_rdlock (&readWriteLock); },
     unlockReadWriteLock,
     {0, 0, 1}},
    {"pthread_rwlock_wrlock",
     nothing,
     [] { pthread_rwlock_wrlock (&readWriteLock); },
     unlockReadWriteLock,
     {0, 0, 1}},
    {"pthread_rwlock_tryrdlock",
     nothing,
     [] { pthread_rwlock_tryrdlock (&readWriteLock); },
     unlockReadWriteLock,
     {0, 0, 1}},
    {"pthread_rwlock_trywrlock",
     nothing,
     [] { pthread_rwlock_trywrlock (&readWriteLock); },
     unlockReadWriteLock,
     {0, 0, 1}},
    {"pthread_rwlock_timedrdlock",
     nothing,
     []
     {
         const auto past = aMomentAgo (CLOCK_REALTIME);
         pthread_rwlock_timedrdlock (&readWriteLock, &past);
     },
     unlockReadWriteLock,
     {0, 0, 1}},
    {"pthread_rwlock_timedwrlock",
     nothing,
     []
     {
         const auto past = aMomentAgo (CLOCK_REALTIME);
         pthread_rwlock_timedwrlock (&readWriteLock, &past);
     },
     unlockReadWriteLock,
     {0, 0, 1}},
    {"pthread_rwlock_clockrdlock",
     nothing,
     []
     {
         const auto past = aMomentAgo (CLOCK_MONOTONIC);
         pthread_rwlock_clockrdlock (&readWriteLock, CLOCK_MONOTONIC, &past);
     },
     unlockReadWriteLock,
     {0, 0, 1}},
    {"pthread_rwlock_clockwrlock",
     nothing,
     []
     {
         const auto past = aMomentAgo (CLOCK_MONOTONIC);
         pthread_rwlock_clockwrlock (&readWriteLock, CLOCK_MONOTONIC, &past);
     },
     unlockReadWriteLock,
     {0, 0, 1}},
    {"stdSharedMutexLockShared",
     nothing,
     [] { sharedMutex.lock_shared(); },
     [] { sharedMutex.unlock_shared(); },
     {0, 0, 1}},
    {"stdSharedMutexLock", nothing, [] { sharedMutex.lock(); }, [] { sharedMutex.unlock(); }, {0, 0, 1}},
    {"stdSharedMutexTryLockShared",
     nothing,
     [] { escaped = sharedMutex.try_lock_shared() ? &sharedMutex : nullptr; },
     [] { sharedMutex.unlock_shared(); },
     {0, 0, 1}},
    {"stdSharedMutexTryLock",
     nothing,
     [] { escaped = sharedMutex.try_lock() ? &sharedMutex : nullptr; },
     [] { sharedMutex.unlock(); },
     {0, 0, 1}},
    {"pthread_spin_lock", makeSpinLock, [] { pthread_spin_lock (&spinLock); }, unlockSpinLock, {0, 0, 1}},
    {"pthread_spin_trylock",
     makeSpinLock,
     [] { pthread_spin_trylock (&spinLock); },
     unlockSpinLock,
     {0, 0, 1}},
    // Waits whose deadline has passed return at once; the mutex is taken by the guarded thread too.
    {"pthread_cond_timedwait",
     [] { pthread_mutex_lock (&mutex); },
     []
     {
         const auto past = aMomentAgo (CLOCK_REALTIME);
         pthread_cond_timedwait (&condition, &mutex, &past);
     },
     unlockMutex,
     {0, 0, 1}},
    {"pthread_cond_clockwait",
     [] { pthread_mutex_lock (&mutex); },
     []
     {
         const auto past = aMomentAgo (CLOCK_MONOTONIC);
         pthread_cond_clockwait (&condition, &mutex, CLOCK_MONOTONIC, &past);
     },
     unlockMutex,
     {0, 0, 1}},
    {"stdConditionVariableWaitFor",
     nothing,
     []
     {
         std::unique_lock<std::mutex> lock (standardMutex);
         standardCondition.wait_for (lock, std::chrono::microseconds (1));
     },
     nothing,
     {0, 0, 2}},
    {"stdConditionVariableWaitUntilSystemClock",
     nothing,
     []
     {
         std::unique_lock<std::mutex> lock (standardMutex);
         standardCondition.wait_until (lock, std::chrono::system_clock::now() - std::chrono::seconds (1));
     },
     nothing,
     {0, 0, 2}},
    {"sem_wait", makeSemaphore, [] { sem_wait (&semaphore); }, destroySemaphore, {0, 0, 1}},
    {"sem_trywait", makeSemaphore, [] { sem_trywait (&semaphore); }, destroySemaphore, {0, 0, 1}},
    {"sem_timedwait",
     makeSemaphore,
     []
     {
         const auto past = aMomentAgo (CLOCK_REALTIME);
         sem_timedwait (&semaphore, &past);
     },
     destroySemaphore,
     {0, 0, 1}},
    {"sem_clockwait",
     makeSemaphore,
     []
     {
         const auto past = aMomentAgo (CLOCK_MONOTONIC);
         sem_clockwait (&semaphore, CLOCK_MONOTONIC, &past);
     },
     destroySemaphore,
     {0, 0, 1}},
};

Counts countsOf (const EntryCase& entryCase)
{
    entryCase.prepare();
    Counts counts;
    {
        RealtimeGuard guard;
        entryCase.run();
        counts = {guard.allocations(), guard.deallocations(), guard.locks()};
    }
    entryCase.finish();
    return counts;
}

class RealtimeGuardEntry : public testing::TestWithParam<EntryCase>
{
};

TEST_P (RealtimeGuardEntry, IsCountedAsExactlyWhatItDoes)
{
    const auto counts = countsOf (GetParam());
    EXPECT_EQ (counts.allocations, GetParam().expected.allocations);
    EXPECT_EQ (counts.deallocations, GetParam().expected.deallocations);
    EXPECT_EQ (counts.locks, GetParam().expected.locks);
}

const auto caseName = [] (const testing::TestParamInfo<EntryCase>& info)
{ return std::string (info.param.name); };

INSTANTIATE_TEST_SUITE_P (Heap, RealtimeGuardEntry, testing::ValuesIn (heapEntries), caseName);
INSTANTIATE_TEST_SUITE_P (Blocking, RealtimeGuardEntry, testing::ValuesIn (blockingEntries), caseName);

// A wait that blocks until another thread signals: at least one wait and the mutex, counted on
// the waiting thread only (the signalling thread locks the same mutex many times).
TEST (RealtimeGuardScope, CountsAConditionWaitThatBlocksButNotTheThreadThatSignals)
{
    std::atomic<bool> signalled{false};
    std::atomic<bool> woken{false};
    std::thread signaller (
        [&]
        {
            while (!woken.load())
            {
                pthread_mutex_lock (&mutex);
                signalled = true;
                pthread_cond_signal (&condition);
                pthread_mutex_unlock (&mutex);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    Counts counts;
    {
        RealtimeGuard guard;
        pthread_mutex_lock (&mutex);
        do
            pthread_cond_wait (&condition, &mutex);
        while (!signalled.load());
        pthread_mutex_unlock (&mutex);
        counts = {guard.allocations(), guard.deallocations(), guard.locks()};
    }
    woken = true;
    signaller.join();

    EXPECT_GE (counts.locks, 2);
    EXPECT_EQ (counts.allocations, 0);
}

TEST (RealtimeGuardScope, CountsNothingBeforeItIsMadeOrAfterItGoes)
{
    mallocEscaped();
    Counts counts;
    {
        RealtimeGuard guard;
        counts = {guard.allocations(), guard.deallocations(), guard.locks()};
    }
    freeEscaped();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
}

TEST (RealtimeGuardScope, CountsNothingThatAnotherThreadDoesMeanwhile)
{
    std::atomic<int> stage{0};
    std::thread other (
        [&]
        {
            while (stage.load() != 1)
                std::this_thread::yield();
            void* block = std::malloc (48);
            escaped = block;
            std::free (block);
            standardMutex.lock();
            standardMutex.unlock();
            stage = 2;
        });

    Counts counts;
    {
        RealtimeGuard guard;
        stage = 1;
        while (stage.load() != 2)
            ; // spin: yielding or sleeping could itself lock or allocate
        counts = {guard.allocations(), guard.deallocations(), guard.locks()};
    }
    other.join();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.locks, 0);
}

TEST (RealtimeGuardScope, AnInnerGuardCountsForItselfAndTheOuterOneResumesAfterIt)
{
    Counts inner;
    Counts outer;
    {
        RealtimeGuard outerGuard;
        {
            RealtimeGuard innerGuard;
            mallocEscaped();
            inner = {innerGuard.allocations(), innerGuard.deallocations(), innerGuard.locks()};
        }
        freeEscaped();
        outer = {outerGuard.allocations(), outerGuard.deallocations(), outerGuard.locks()};
    }
    EXPECT_EQ (inner.allocations, 1);
    EXPECT_EQ (inner.deallocations, 0);
    EXPECT_EQ (outer.allocations, 0);
    EXPECT_EQ (outer.deallocations, 1);
}
} // namespace
