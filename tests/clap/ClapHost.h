#pragma once

#include <clap/clap.h>

#include <atomic>
#include <chrono>
#include <map>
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

    /** The window's side: what the plug-in registered through posix-fd-support and timer-support,
        and the sizes it asked for through gui. */
    std::map<int, clap_posix_fd_flags_t> fds;
    std::map<clap_id, std::uint32_t> timers;
    std::uint32_t requestedWidth = 0, requestedHeight = 0;

    /** What the plug-in said of the presets it was asked to load. */
    std::atomic<int> presetsLoaded{0};
    std::atomic<int> presetErrors{0};
    /** Offers preset-load under its draft id only, as hosts made before it was final do. */
    bool presetLoadUnderCompatIdOnly = false;

    /** The host's main loop for a while: every registered descriptor that is ready goes to the
        plug-in's on_fd, every timer that is due to its on_timer. */
    void runMainLoop (const clap_plugin& plugin, std::chrono::milliseconds duration);

    clap_id& nextTimerId() noexcept { return nextTimer; }

private:
    static ClapHost& from (const clap_host* host) noexcept;
    static const void* extension (const clap_host* host, const char* id) noexcept;

    clap_host host{};
    std::thread::id mainThread;
    clap_id nextTimer = 1;
};
