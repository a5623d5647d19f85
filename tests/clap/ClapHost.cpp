/*
 * Plays the host's side of CLAP for the tests. The plug-in asks extension() for a table of
 * callbacks; these find the ClapHost through host_data and record the call in its counters and
 * maps, where a test can read them. Calls from the wrong thread are counted, not stopped. Timers
 * and descriptors registered this way come to life only while runMainLoop runs, which calls the
 * plug-in back on the calling thread.
 */
#include "ClapHost.h"

#include <clap/ext/gui.h>
#include <clap/ext/posix-fd-support.h>
#include <clap/ext/preset-load.h>
#include <clap/ext/timer-support.h>

#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#endif

namespace
{
// Each thread has its own copy, so marking one thread as the audio thread does not affect what the
// others report.
thread_local bool onAudioThread = false;

const clap_host_thread_check threadCheck{
    [] (const clap_host* h) { return static_cast<const ClapHost*> (h->host_data)->isMainThread(); },
    [] (const clap_host*) { return ClapHost::isAudioThread(); }};

// Rescan and clear belong to the main thread and are checked for it. The flush request is counted
// without that check, since CLAP lets other threads make it.
const clap_host_params hostParams{[] (const clap_host* h, clap_param_rescan_flags flags)
                                  {
                                      auto& self = *static_cast<ClapHost*> (h->host_data);
                                      if (!self.isMainThread())
                                          ++self.callsOnWrongThread;
                                      // The flags are a bit mask; a rescan that does not include
                                      // values leaves this counter unchanged.
                                      if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                                          ++self.valueRescans;
                                  },
                                  [] (const clap_host* h, clap_id, clap_param_clear_flags)
                                  {
                                      auto& self = *static_cast<ClapHost*> (h->host_data);
                                      if (!self.isMainThread())
                                          ++self.callsOnWrongThread;
                                  },
                                  [] (const clap_host* h)
                                  { ++static_cast<ClapHost*> (h->host_data)->flushRequests; }};

const clap_host_state hostState{[] (const clap_host* h)
                                {
                                    auto& self = *static_cast<ClapHost*> (h->host_data);
                                    if (!self.isMainThread())
                                        ++self.callsOnWrongThread;
                                    ++self.stateMarkedDirty;
                                }};
// Looks up the host and checks the thread in one step, for callbacks that belong to the main
// thread. The callback carries on after a wrong-thread call, so a test has to look at
// callsOnWrongThread to notice it.
ClapHost& hostOf (const clap_host* h)
{
    auto& self = *static_cast<ClapHost*> (h->host_data);
    if (!self.isMainThread())
        ++self.callsOnWrongThread;
    return self;
}

// Show and hide requests use the comma operator to run the thread check and then answer false,
// meaning refused. A resize is always accepted, and only the latest size is kept.
const clap_host_gui hostGui{[] (const clap_host* h) { hostOf (h); },
                            [] (const clap_host* h, std::uint32_t width, std::uint32_t height)
                            {
                                // Thread-safe in CLAP; recorded from the main thread only here.
                                auto& self = *static_cast<ClapHost*> (h->host_data);
                                self.requestedWidth = width;
                                self.requestedHeight = height;
                                return true;
                            },
                            [] (const clap_host* h) { return hostOf (h), false; },
                            [] (const clap_host* h) { return hostOf (h), false; },
                            [] (const clap_host* h, bool) { hostOf (h); }};

// IDs are handed out by counting up, and the period is kept in milliseconds for runMainLoop. A
// zero period is refused, and so is removing an ID that is not registered.
const clap_host_timer_support hostTimers{[] (const clap_host* h, std::uint32_t period, clap_id* id)
                                         {
                                             auto& self = hostOf (h);
                                             if (id == nullptr || period == 0)
                                                 return false;
                                             *id = self.nextTimerId()++;
                                             self.timers[*id] = period;
                                             return true;
                                         },
                                         [] (const clap_host* h, clap_id id)
                                         { return hostOf (h).timers.erase (id) == 1; }};

// Registering a descriptor a second time returns false and keeps the old flags; changing them is
// the job of the second callback, which in turn refuses a descriptor that is not registered.
const clap_host_posix_fd_support hostFds{[] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
                                         {
                                             auto& self = hostOf (h);
                                             return self.fds.emplace (fd, flags).second;
                                         },
                                         [] (const clap_host* h, int fd, clap_posix_fd_flags_t flags)
                                         {
                                             auto& self = hostOf (h);
                                             auto found = self.fds.find (fd);
                                             if (found == self.fds.end())
                                                 return false;
                                             found->second = flags;
                                             return true;
                                         },
                                         [] (const clap_host* h, int fd)
                                         { return hostOf (h).fds.erase (fd) == 1; }};
const clap_host_preset_load hostPresetLoad{
    [] (const clap_host* h, std::uint32_t, const char*, const char*, std::int32_t, const char*)
    { ++hostOf (h).presetErrors; },
    [] (const clap_host* h, std::uint32_t, const char*, const char*) { ++hostOf (h).presetsLoaded; }};
} // namespace

// Marks the current thread as the audio thread for as long as the scope lives. isMainThread()
// compares thread IDs and ignores this mark, so inside a scope opened on the host's own thread
// both checks answer true.
ClapHost::AudioThreadScope::AudioThreadScope()
{
    onAudioThread = true;
}

// Clears the mark without restoring an earlier value, so scopes must not be nested: the end of an
// inner one would end the outer one's effect as well.
ClapHost::AudioThreadScope::~AudioThreadScope()
{
    onAudioThread = false;
}

// The constructing thread becomes the main thread for every later check. The C struct keeps this
// object's address, so the host must outlive the plug-ins that use it and must not change its
// address.
ClapHost::ClapHost() : mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Halvane test host";
    host.vendor = "Corvessa";
    host.url = "";
    host.version = "1.0";
    host.get_extension = extension;
    host.request_restart = [] (const clap_host*) {};
    host.request_process = [] (const clap_host*) {};
    // The request is only counted. runMainLoop does not call on_main_thread, so a test that wants
    // it called has to do so itself.
    host.request_callback = [] (const clap_host* h) { ++from (h).callbackRequests; };
}

ClapHost& ClapHost::from (const clap_host* h) noexcept
{
    return *static_cast<ClapHost*> (h->host_data);
}

bool ClapHost::isMainThread() const noexcept
{
    return std::this_thread::get_id() == mainThread;
}

bool ClapHost::isAudioThread() noexcept
{
    return onAudioThread;
}

// IDs are compared by their text, as the plug-in brings its own copy of the strings. Anything not
// listed gives null, which tells the plug-in that the host lacks the extension.
const void* ClapHost::extension (const clap_host* h, const char* id) noexcept
{
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
        return &threadCheck;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &hostState;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &hostGui;
    // Offers preset loading under exactly one of its two IDs, so a test can check that the plug-in
    // also finds it under the compatibility ID.
    if (std::strcmp (id, from (h).presetLoadUnderCompatIdOnly ? CLAP_EXT_PRESET_LOAD_COMPAT
                                                              : CLAP_EXT_PRESET_LOAD) == 0)
        return &hostPresetLoad;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &hostTimers;
#if !defined(_WIN32)
    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return &hostFds;
#endif
    return nullptr;
}

// Each pass fires the timers that are due and then waits briefly for descriptors or window
// messages. The time is checked only between passes, so a run can last somewhat longer than asked.
void ClapHost::runMainLoop (const clap_plugin& plugin, std::chrono::milliseconds duration)
{
    const auto* onTimer = static_cast<const clap_plugin_timer_support*> (
        plugin.get_extension (&plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* onFd = static_cast<const clap_plugin_posix_fd_support*> (
        plugin.get_extension (&plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + duration;
    // Starts empty on each call, so a timer first fires one full period after this run first sees
    // it, however long ago it was registered.
    std::map<clap_id, Clock::time_point> due;

    while (Clock::now() < end)
    {
        // Iterates over a copy because on_timer may register or remove timers, which could
        // invalidate an iterator into the real map. A timer added by a callback is picked up on
        // the next pass.
        for (const auto& [id, period] : std::map<clap_id, std::uint32_t> (timers))
        {
            auto& next = due.emplace (id, Clock::now() + std::chrono::milliseconds (period)).first->second;
            if (Clock::now() >= next && onTimer != nullptr)
            {
                onTimer->on_timer (&plugin, id);
                // Counts from the end of the callback, so late ticks are not made up for. With a
                // period of 50 ms, a callback that ends at 54 ms is next due at 104 ms.
                next = Clock::now() + std::chrono::milliseconds (period);
            }
        }
#if !defined(_WIN32)
        // Rebuilt on every pass, so descriptors registered or removed by callbacks take effect on
        // the next one.
        std::vector<pollfd> watched;
        for (const auto& [fd, flags] : fds)
            watched.push_back ({fd, static_cast<short> ((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0), 0});
        // The 5 ms timeout also paces the loop when nothing is watched. An earlier on_fd in the
        // same pass may have removed a descriptor, hence the lookup in fds before each call.
        // Errors and hang-ups are reported by poll even when they were not asked for.
        if (poll (watched.data(), watched.size(), 5) > 0 && onFd != nullptr)
            for (const auto& entry : watched)
                if ((entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && fds.count (entry.fd) == 1)
                    onFd->on_fd (&plugin, entry.fd, CLAP_POSIX_FD_READ);
#else
        (void)onFd;
        // The framework's windows and messages go through the thread's Windows message queue.
        MSG message;
        // Empties the queue without blocking, so timers still get their turn when no messages
        // arrive.
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        // Takes the place of poll's timeout and keeps the loop from spinning.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
#endif
    }
}
