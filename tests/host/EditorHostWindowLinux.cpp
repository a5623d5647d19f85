// The bare host's window on Linux: an X11 window of the host's own connection, a plug-in frame
// that offers the view the host's run loop, and that loop (poll over the descriptors the framework
// registers, its timers fired when due) run on the test's thread, which so becomes the framework's
// message thread as in a Linux host. Mouse and keyboard come through xdotool, which sends them as
// the X server's own input.

#include "EditorHostWindow.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

using namespace Steinberg;

// Hosts a plug-in view in an X11 window and drives it from a single thread. The view registers its
// descriptors and timers with the frame, and their callbacks run while runFor is serving the loop,
// so nothing queued reaches the editor between two runFor calls. Attaching hands over the frame
// first and the window second; detaching goes the other way round. The view keeps a plain pointer
// to the frame inside the window object, so it has to be detached before that object is destroyed.
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (Linux::IRunLoop)

namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto settleAfterPointerMove = std::chrono::milliseconds (100);
constexpr auto settleAfterClick = std::chrono::milliseconds (100);
constexpr int xdotoolTimeLimitSeconds = 10;

/** Runs an xdotool command with a time limit of its own; a failure fails the test, naming it. */
void runXdotool (const std::string& arguments)
{
    // The call blocks this thread, so the run loop stands still until xdotool ends. When the limit
    // is reached, timeout exits with a nonzero status, which the check below reports like any
    // other failure.
    const auto command = "timeout " + std::to_string (xdotoolTimeLimitSeconds) + " xdotool " + arguments;
    const auto status = std::system (command.c_str());
    EXPECT_EQ (status, 0) << command << " failed (xdotool is Debian's package xdotool)";
}

std::string utf8Of (const std::u16string& text)
{
    std::string bytes;
    for (const auto character : text)
    {
        if (character < 0x80)
            bytes += static_cast<char> (character);
        else if (character < 0x800)
        {
            // Two bytes carry 5 and 6 bits: U+00E9 becomes c3 a9.
            bytes += static_cast<char> (0xc0 | (character >> 6));
            bytes += static_cast<char> (0x80 | (character & 0x3f));
        }
        else
        {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes e2 82 ac.
            bytes += static_cast<char> (0xe0 | (character >> 12));
            bytes += static_cast<char> (0x80 | ((character >> 6) & 0x3f));
            bytes += static_cast<char> (0x80 | (character & 0x3f));
        }
    }
    return bytes;
}
} // namespace

/** The host's side of the view: its frame, which resizes the view as asked, and the run loop the
    framework finds through it. Owned by the window; the reference counts are not used to free it. */
class LinuxHostFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // Both bases derive from FUnknown, so a request for FUnknown has to settle on one of them;
        // IPlugFrame is used each time, which gives the object one identity. The casts matter
        // because the two base subobjects have different addresses.
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) ||
            FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        // The view is told its new size within this call; the host's own window keeps the size it
        // was made with.
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        // An entry is a pair of handler and descriptor, so one handler may watch several
        // descriptors. Unregistering the handler drops all its entries at once.
        handlers.push_back ({handler, fd});
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                        [handler] (const auto& entry) { return entry.handler == handler; }),
                        handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler,
                                      Linux::TimerInterval milliseconds) override
    {
        // A zero interval would be due again in every round and keep the loop from ever sleeping.
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;
        const auto interval = std::chrono::milliseconds (milliseconds);
        timers.push_back ({handler, interval, Clock::now() + interval});
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const auto& timer) { return timer.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    /** Serves the descriptors and timers until the deadline. Callbacks may register and
        unregister, so each round works on a copy and checks an entry is still there. */
    void runUntil (Clock::time_point deadline)
    {
        while (Clock::now() < deadline)
        {
            // Sleep until the deadline or the earliest timer, whichever comes first: with 100 ms
            // left and a timer due in 16 ms, poll waits at most about 16 ms.
            auto wake = deadline;
            for (const auto& timer : timers)
                wake = std::min (wake, timer.due);

            std::vector<pollfd> descriptors;
            for (const auto& entry : handlers)
                descriptors.push_back ({entry.fd, POLLIN, 0});
            // An overdue timer gives a negative difference, which poll would take as a wait
            // without end, hence the floor of 0. Fractions of a millisecond are cut off, so the
            // last one before a timer is spent in rounds that do not wait.
            const auto waitMs = std::max<long long> (
                0, std::chrono::duration_cast<std::chrono::milliseconds> (wake - Clock::now()).count());
            poll (descriptors.data(), descriptors.size(), static_cast<int> (waitMs));

            // No callback has run since the descriptors were collected, so index i still means the
            // same entry in both lists. poll reports POLLHUP and POLLERR without being asked, and
            // they are passed on too.
            const auto handlersNow = handlers;
            for (size_t i = 0; i < descriptors.size() && i < handlersNow.size(); ++i)
                if ((descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                    isRegistered (handlersNow[i].handler, handlersNow[i].fd))
                    handlersNow[i].handler->onFDIsSet (handlersNow[i].fd);

            fireDueTimers();
        }
    }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    bool isRegistered (Linux::IEventHandler* handler, Linux::FileDescriptor fd) const
    {
        // Both parts are compared, since a handler may have given up one descriptor and kept
        // another.
        return std::any_of (handlers.begin(), handlers.end(),
                            [&] (const auto& entry) { return entry.handler == handler && entry.fd == fd; });
    }

    void fireDueTimers()
    {
        const auto now = Clock::now();
        std::vector<Linux::ITimerHandler*> due;
        for (auto& timer : timers)
            if (timer.due <= now)
            {
                due.push_back (timer.handler);
                // The next time counts from now, not from the missed due time, so a late timer
                // fires once instead of catching up: with a 20 ms interval, due at 100 and served
                // at 150, it is next due at 170.
                timer.due = now + timer.interval;
            }
        // The callbacks start after the walk over the timers has ended, because onTimer may change
        // that list. A handler that an earlier callback has unregistered is skipped, as it may no
        // longer exist.
        for (auto* handler : due)
            if (std::any_of (timers.begin(), timers.end(),
                             [handler] (const auto& t) { return t.handler == handler; }))
                handler->onTimer();
    }

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

struct EditorHostWindow::Native
{
    Display* display = nullptr;
    Window window = 0;
    LinuxHostFrame frame;

    /** The host's own connection hears nothing it must answer; its queue is only emptied. */
    void discardHostEvents() const
    {
        // XNextEvent blocks on an empty queue, so it is called only while XPending counts
        // something.
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
    }

    // Looks at direct children only and returns the first whose width and height both match
    // exactly, or 0 when none does.
    Window childOfSize (int width, int height) const
    {
        XSync (display, False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && found == 0; ++i)
            {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 &&
                    attributes.width == width && attributes.height == height)
                    found = children[i];
            }
            XFree (children);
        }
        return found;
    }

    Window firstChild() const
    {
        XSync (display, False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
        {
            // XQueryTree lists children from the bottom of the stack up, so this is the lowest
            // one; 0 means that the host's window has no child yet.
            if (count > 0)
                found = children[0];
            XFree (children);
        }
        return found;
    }
};

EditorHostWindow::EditorHostWindow (int width, int height) : native (std::make_unique<Native>())
{
    native->display = XOpenDisplay (nullptr);
    if (native->display == nullptr)
        return;
    native->window =
        XCreateSimpleWindow (native->display, DefaultRootWindow (native->display), 0, 0,
                             static_cast<unsigned int> (width), static_cast<unsigned int> (height), 0, 0, 0);
    XStoreName (native->display, native->window, "Halvane host");
    XMapWindow (native->display, native->window);
    // Waits until the server has created the window, so that its id is valid for other connections
    // by the time a view is attached.
    XSync (native->display, False);
}

EditorHostWindow::~EditorHostWindow()
{
    if (native->display == nullptr)
        return;
    XDestroyWindow (native->display, native->window);
    XCloseDisplay (native->display);
}

bool EditorHostWindow::isOpen() const
{
    return native->display != nullptr && native->window != 0;
}

tresult EditorHostWindow::attach (IPlugView& view)
{
    // The frame comes first so that the view can already find the run loop while it is being
    // attached. The window id itself travels in the pointer argument, not the address of a
    // variable holding it.
    if (view.setFrame (&native->frame) != kResultOk)
        return kResultFalse;
    return view.attached (reinterpret_cast<void*> (native->window), kPlatformTypeX11EmbedWindowID);
}

void EditorHostWindow::runFor (std::chrono::milliseconds duration)
{
    // The host's own connection is not among the descriptors the frame polls, so its events are
    // cleared separately afterwards.
    native->frame.runUntil (Clock::now() + duration);
    native->discardHostEvents();
}

bool EditorHostWindow::holdsEditorWindowOfSize (int width, int height) const
{
    return native->childOfSize (width, height) != 0;
}

void* EditorHostWindow::editorWindow() const
{
    return reinterpret_cast<void*> (native->firstChild());
}

void EditorHostWindow::clickAt (Point inEditor, Button button)
{
    const auto editor = native->firstChild();
    // A failed assertion returns from this function, so no click is sent without a target.
    ASSERT_NE (editor, 0u) << "no editor window to click in";
    runXdotool ("mousemove --window " + std::to_string (editor) + " " + std::to_string (inEditor.x) + " " +
                std::to_string (inEditor.y));
    // The loop runs between move and press so that the editor can handle the pointer's arrival
    // before the button.
    runFor (settleAfterPointerMove);
    runXdotool (std::string ("click ") + (button == Button::left ? "1" : "3"));
    runFor (settleAfterClick);
}

void EditorHostWindow::typeLine (const std::u16string& text)
{
    // The text is the test's own, of letters and spaces, so single quotes hold it whole.
    runXdotool ("type --delay 20 -- '" + utf8Of (text) + "'");
    // The loop is not run here: the caller has to follow with runFor before the editor can take
    // the keys.
    runXdotool ("key Return");
}

tresult EditorHostWindow::detach (IPlugView& view, std::chrono::seconds limit)
{
    // The call runs here, on the framework's message thread, while a watchdog waits for it.
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watchdog (
        [&]
        {
            std::unique_lock<std::mutex> lock (mutex);
            // The predicate covers spurious wake-ups and a removal that finishes before the
            // watchdog starts to wait.
            if (!returned.wait_for (lock, limit, [&] { return done; }))
            {
                std::cout << "removing the editor did not return within " << limit.count() << " s"
                          << std::endl;
                // The main thread may be stuck inside the view, so the process ends at once
                // without destructors or exit handlers. The message was flushed by std::endl, as
                // _exit would not do it.
                _exit (1);
            }
        });
    const auto result = view.removed();
    // The frame stays set during removed() so that the view can still unregister its handlers
    // through it. This call also falls within the time limit, but its result is not returned.
    view.setFrame (nullptr);
    {
        std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    returned.notify_one();
    // The watchdog uses locals of this function by reference, so it must have ended before they go
    // out of scope.
    watchdog.join();
    return result;
}
