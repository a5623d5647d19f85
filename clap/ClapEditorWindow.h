#pragma once

#include "processor/PedalPluginProcessor.h"

#include <clap/clap.h>

#include <memory>
#include <vector>

#if JUCE_LINUX
#include <juce_events/native/juce_EventLoopInternal_linux.h>
#endif

/** The pedal's window inside a CLAP host's window (the gui extension): X11 on Linux, a window
    handle on Windows, never floating. On Linux the framework's message loop runs from the host's
    main thread: every file descriptor the framework listens to goes to the host through
    posix-fd-support, and a timer through timer-support catches whatever those miss, as the VST3
    wrapper does through a host's run loop. */
class ClapEditorWindow final : private juce::ComponentListener
#if JUCE_LINUX
    ,
                               private juce::LinuxEventLoopInternal::Listener
#endif
{
public:
    ClapEditorWindow (juce::AudioProcessor& processorToShow, const clap_host& host);
    ~ClapEditorWindow() override;

    static bool supports (const char* api, bool isFloating) noexcept;
    static const char* preferredApi() noexcept;

    bool setParent (const clap_window& window);
    bool setSize (std::uint32_t width, std::uint32_t height);
    bool adjustSize (std::uint32_t& width, std::uint32_t& height) const;
    bool getSize (std::uint32_t& width, std::uint32_t& height) const;
    void resizeHints (clap_gui_resize_hints& hints) const;
    bool show();
    bool hide();

    /** The host's callbacks for the file descriptors and the timer registered here. */
    void onFd (int fd);
    void onTimer (clap_id timer);

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
#if JUCE_LINUX
    void fdCallbacksChanged() override;
    void registerWithHost();
    void unregisterFromHost();
    std::vector<int> registeredFds;
#endif

    const clap_host& host;
    const clap_host_gui* hostGui = nullptr;
    const clap_host_posix_fd_support* hostFds = nullptr;
    const clap_host_timer_support* hostTimers = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
};
