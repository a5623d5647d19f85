// An X event that a request waiting for its reply has read into Xlib's own queue: the X connection
// then has nothing to read, and a loop that wakes only when it has would leave the event there
// until the server sent something else, which to a window with nothing to paint may be never.
#include "MessageLoop.h"
#include "tools/XWindowRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr int settleMilliseconds = 300;
constexpr int answerMilliseconds = 1000;

/** A window of its own that counts the close requests it is given. */
class CloseRequestCounter : public juce::Component
{
public:
    void userTriedToCloseWindow() override { ++closeRequests; }

    int closeRequests = 0;
};

TEST (XEventDispatch, ACloseRequestReadInByAnotherRequestIsAnsweredWhileTheWindowIsIdle)
{
    CloseRequestCounter window;
    window.setSize (200, 100);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton);
    window.setVisible (true);
    MessageLoop::runFor (settleMilliseconds); // mapped and painted, every event of that answered

    const auto* displayName = std::getenv ("DISPLAY");
    ASSERT_NE (displayName, nullptr);
    const auto windowId = static_cast<unsigned long> (
        reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle()));
    ASSERT_TRUE (XWindowRequests::requestClose (displayName, windowId));

    // The server has sent the request on by now. Asking whether the window shows waits for the
    // server's reply, as the framework's own check of its windows does every 1.7 s, and Xlib
    // takes the close request in with it.
    EXPECT_TRUE (window.isShowing());

    EXPECT_TRUE (MessageLoop::runUntil ([&] { return window.closeRequests > 0; }, answerMilliseconds))
        << "the close request stayed in the client's queue";
    EXPECT_EQ (window.closeRequests, 1);
}
} // namespace
