#pragma once

#include <clap/clap.h>

#include <atomic>
#include <thread>

/** The host side a plug-in talks to: thread-check (the thread that made the host is the main
    thread; a thread that says so with AudioThreadScope is the audio thread), params and state,
    each call counted so that tests can see what the plug-in asked for. */
class ClapHost
{
public:
    ClapHost();

    ClapHost (const ClapHost&) = delete;
    ClapHost& operator= (const ClapHost&) = delete;

    const clap_host* get() const noexcept { return &host; }

    /** Marks the current thread as the host's audio thread while it lives. */
    struct AudioThreadScope
    {
        AudioThreadScope();
        ~AudioThreadScope();
    };

    std::atomic<int> callbackRequests{0};
    std::atomic<int> flushRequests{0};
    std::atomic<int> valueRescans{0};
    std::atomic<int> stateMarkedDirty{0};
    std::atomic<int> callsOnWrongThread{0};

    bool isMainThread() const noexcept;
    static bool isAudioThread() noexcept;

private:
    static ClapHost& from (const clap_host* host) noexcept;
    static const void* extension (const clap_host* host, const char* id) noexcept;

    clap_host host{};
    std::thread::id mainThread;
};
