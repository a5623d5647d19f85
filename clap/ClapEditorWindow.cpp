// The framework's X11 declarations, to send the window's requests to the display.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "clap/ClapEditorWindow.h"

#include <cstring>

#if JUCE_LINUX
#include <poll.h>
#endif

namespace
{
// How often the host's timer lets the framework catch up on what its descriptors did not wake.
constexpr std::uint32_t timerPeriodMs = 16;
// The window's fixed shape: 16 wide to 17 high.
constexpr std::uint32_t aspectWidth = 16;
constexpr std::uint32_t aspectHeight = 17;

// Requests for the window (map, unmap, move) wait in the display connection's buffer until
// something sends them; the host's loop may not wake the framework again before it looks.
void sendWindowRequests()
{
#if JUCE_LINUX
    // The existing instance is only looked up, not created: with no window system running, no
    // request can be waiting.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
    {
        // The display connection is shared, so the lock keeps other threads off it during the
        // flush.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush (windowSystem->getDisplay());
    }
#endif
}

#if JUCE_WINDOWS
const char* const nativeApi = CLAP_WINDOW_API_WIN32;
#elif JUCE_LINUX
const char* const nativeApi = CLAP_WINDOW_API_X11;
#else
const char* const nativeApi = "";
#endif
} // namespace

ClapEditorWindow::ClapEditorWindow (juce::AudioProcessor& processorToShow, const clap_host& hostToAsk)
    : host (hostToAsk)
{
    // A host may lack any of these three extensions and return null, so each pointer is tested
    // before use.
    hostGui = static_cast<const clap_host_gui*> (host.get_extension (&host, CLAP_EXT_GUI));
    hostFds = static_cast<const clap_host_posix_fd_support*> (
        host.get_extension (&host, CLAP_EXT_POSIX_FD_SUPPORT));
    hostTimers =
        static_cast<const clap_host_timer_support*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));

    // The processor hands back its current editor if it already has one, so two of these windows
    // must not exist for one processor at the same time: both would own the same editor. A
    // processor without an editor leaves this null, and the calls that need one then return false.
    editor.reset (processorToShow.createEditorIfNeeded());
    if (editor != nullptr)
        editor->addComponentListener (this);

#if JUCE_LINUX
    // The listener reports descriptors added or dropped from now on; registerWithHost hands over
    // those that are already there.
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    registerWithHost();
#endif
}

ClapEditorWindow::~ClapEditorWindow()
{
#if JUCE_LINUX
    // This goes first, so that descriptor changes while the editor is torn down cannot reach
    // fdCallbacksChanged and register with the host again.
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
#endif
    if (editor != nullptr)
    {
        // Stop listening before the window is hidden and removed, so that nothing during teardown
        // turns into a resize request to the host.
        editor->removeComponentListener (this);
        editor->setVisible (false);
        editor->removeFromDesktop();
    }
    editor.reset();
#if JUCE_LINUX
    unregisterFromHost();
#endif
}

bool ClapEditorWindow::supports (const char* api, bool isFloating) noexcept
{
    return api != nullptr && !isFloating && *nativeApi != '\0' && std::strcmp (api, nativeApi) == 0;
}

const char* ClapEditorWindow::preferredApi() noexcept
{
    return nativeApi;
}

bool ClapEditorWindow::setParent (const clap_window& window)
{
    if (editor == nullptr || window.api == nullptr || std::strcmp (window.api, nativeApi) != 0)
        return false;

#if JUCE_WINDOWS
    void* parent = window.win32;
#elif JUCE_LINUX
    // An X11 window is a number, not a pointer; it is widened to pointer size because addToDesktop
    // takes its parent as void*.
    void* parent = reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (window.x11));
#else
    void* parent = nullptr;
#endif
    // With a null parent, addToDesktop would open a separate top-level window instead of an
    // embedded one.
    if (parent == nullptr)
        return false;

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0, parent);
    sendWindowRequests();
    return editor->isOnDesktop();
}

bool ClapEditorWindow::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = static_cast<std::uint32_t> (editor->getWidth());
    height = static_cast<std::uint32_t> (editor->getHeight());
    return true;
}

bool ClapEditorWindow::adjustSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    // Capping at 32768 before the cast keeps a huge request from turning negative: 4294967295
    // would become -1 as an int.
    auto bounds = juce::Rectangle<int> (static_cast<int> (juce::jmin<std::uint32_t> (width, 1u << 15)),
                                        static_cast<int> (juce::jmin<std::uint32_t> (height, 1u << 15)));
    // The request is treated as a drag of the bottom right corner: the origin stays put, and the
    // current size is the starting point from which the constrainer fits both sides.
    if (auto* constrainer = editor->getConstrainer())
        constrainer->checkBounds (bounds, editor->getBounds().withZeroOrigin(), {}, false, false, true, true);
    width = static_cast<std::uint32_t> (bounds.getWidth());
    height = static_cast<std::uint32_t> (bounds.getHeight());
    return true;
}

// A size that adjustSize has to change is still applied, but the result is then false, which tells
// the host to ask getSize for the real one.
bool ClapEditorWindow::setSize (std::uint32_t width, std::uint32_t height)
{
    if (editor == nullptr)
        return false;
    auto adjustedWidth = width;
    auto adjustedHeight = height;
    adjustSize (adjustedWidth, adjustedHeight);
    // componentMovedOrResized runs inside the editor's setSize and would otherwise ask the host
    // for the very size it is setting. The flag is restored on leaving the scope.
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    editor->setSize (static_cast<int> (adjustedWidth), static_cast<int> (adjustedHeight));
    sendWindowRequests();
    return adjustedWidth == width && adjustedHeight == height;
}

void ClapEditorWindow::resizeHints (clap_gui_resize_hints& hints) const
{
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    // At 16 to 17, a width of 640 goes with a height of 680.
    hints.preserve_aspect_ratio = true;
    hints.aspect_ratio_width = aspectWidth;
    hints.aspect_ratio_height = aspectHeight;
}

bool ClapEditorWindow::show()
{
    if (editor == nullptr)
        return false;
    editor->setVisible (true);
    sendWindowRequests();
    return true;
}

bool ClapEditorWindow::hide()
{
    if (editor == nullptr)
        return false;
    editor->setVisible (false);
    sendWindowRequests();
    return true;
}

// The editor already has its new size when this runs. Plain moves are ignored, and the host's
// answer to the request is not used.
void ClapEditorWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // A resize the window makes itself (its corner) is the host's to carry out.
    if (wasResized && !resizingForHost && hostGui != nullptr && editor != nullptr)
        hostGui->request_resize (&host, static_cast<std::uint32_t> (editor->getWidth()),
                                 static_cast<std::uint32_t> (editor->getHeight()));
}

void ClapEditorWindow::onFd (int fd)
{
#if JUCE_LINUX
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
#else
    juce::ignoreUnused (fd);
#endif
}

void ClapEditorWindow::onTimer (clap_id timer)
{
#if JUCE_LINUX
    if (timer != timerId)
        return;
    // Whatever is readable now, in case the host watches descriptors late or not at all.
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        // A timeout of 0 makes poll return at once, so the host's main thread does not wait here.
        pollfd watched{fd, POLLIN, 0};
        if (poll (&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }
#else
    juce::ignoreUnused (timer);
#endif
}

#if JUCE_LINUX
// The notice does not say which descriptor changed, so all are withdrawn and registered afresh.
// The timer goes with them and may get a new id.
void ClapEditorWindow::fdCallbacksChanged()
{
    unregisterFromHost();
    registerWithHost();
}

void ClapEditorWindow::registerWithHost()
{
    // Only descriptors the host accepted are recorded, so only those are withdrawn later.
    if (hostFds != nullptr)
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (hostFds->register_fd (&host, fd, CLAP_POSIX_FD_READ))
                registeredFds.push_back (fd);

    // A valid timerId means a timer is running, so a repeated call does not start a second one.
    if (hostTimers != nullptr && timerId == CLAP_INVALID_ID)
        if (!hostTimers->register_timer (&host, timerPeriodMs, &timerId))
            timerId = CLAP_INVALID_ID;
}

// This works from the recorded descriptors, since the framework's own list may have changed by
// now. Clearing the list and the id makes a second call do nothing.
void ClapEditorWindow::unregisterFromHost()
{
    if (hostFds != nullptr)
        for (const int fd : registeredFds)
            hostFds->unregister_fd (&host, fd);
    registeredFds.clear();

    if (hostTimers != nullptr && timerId != CLAP_INVALID_ID)
        hostTimers->unregister_timer (&host, timerId);
    timerId = CLAP_INVALID_ID;
}
#endif
