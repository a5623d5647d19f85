// The pedal's window in a host's X11 window under Xvfb, driven as CLAP hosts drive one: created,
// given the parent, shown, resized at 16:17, hidden and destroyed, the framework's message loop
// running from the host's main thread through posix-fd-support and timer-support; then the
// instance destroyed and the module unloaded.
#include "HalvaneClap.h"

#include "support/VirtualDisplay.h"

#include <clap/ext/gui.h>
#include <clap/ext/params.h>

#include <cstdlib>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
constexpr auto settle = std::chrono::milliseconds (600);
// The foot switch's centre in the window at its opening size (the skin's (630, 829), cropped
// from (65, 15) and drawn 640 wide from 1120).
constexpr int footSwitchX = (630 - 65) * 640 / 1120;
// Multiplying before dividing keeps the integer arithmetic from giving 0: 814 * 640 / 1120 is 465,
// and the X above comes to 322.
constexpr int footSwitchY = (829 - 15) * 640 / 1120;
// The lever's lowest position (its area from (900, 335), 210 by 126).
constexpr int leverX = (1005 - 65) * 640 / 1120;
// X is the middle of the area (900 + 105) and 450 is 11 short of its lower edge at 461; in the
// window the point is (537, 248).
constexpr int leverY = (450 - 15) * 640 / 1120;

/** The direct children of a window and their geometry and state. */
struct ChildWindow
{
    Window id;
    int width, height;
    // True only while the window and all its ancestors are mapped, so it also depends on SetUp
    // having mapped the parent.
    bool viewable;
};

// Asks the X server rather than the plug-in, so the test sees which windows are really there and
// at what size.
std::vector<ChildWindow> childrenOf (Display* display, Window parent)
{
    XSync (display, False);
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<ChildWindow> found;
    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            // A child may go between the query and this call; it is then left out of the list.
            if (XGetWindowAttributes (display, children[i], &attributes) != 0)
                found.push_back (
                    {children[i], attributes.width, attributes.height, attributes.map_state == IsViewable});
        }
        XFree (children);
    }
    return found;
}
} // namespace

// Gives each test a virtual display and a mapped 1200 x 1200 parent window on a connection of the
// test's own. The host, module and instance are locals of the test, so they are gone before
// TearDown destroys the parent.
class ClapWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (display.isRunning()) << "Xvfb did not start";
        // Set before the test loads the module, so that code which opens the default display, in
        // the plug-in or in xdotool, comes to this one.
        setenv ("DISPLAY", display.displayName().c_str(), 1);
        VirtualDisplay::tolerateXErrors();
        connection = XOpenDisplay (display.displayName().c_str());
        ASSERT_NE (connection, nullptr);
        parent = XCreateSimpleWindow (connection, DefaultRootWindow (connection), 0, 0, 1200, 1200, 0, 0, 0);
        XMapWindow (connection, parent);
        XSync (connection, False);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when there may be no
        // connection.
        if (connection != nullptr)
        {
            XDestroyWindow (connection, parent);
            XCloseDisplay (connection);
        }
    }

    // Its destructor runs after TearDown, so the connection to it is closed first.
    VirtualDisplay display;
    Display* connection = nullptr;
    Window parent = 0;
};

TEST_F (ClapWindow, EmbedsResizesHidesAndGoesAwayWithTheModule)
{
    // Declared in the order of dependence: if an ASSERT leaves the test early, the instance goes
    // first, then the module, then the host.
    ClapHost host;
    auto module = std::make_unique<ClapModule> (halvaneClapModule());
    auto instance = std::make_unique<ClapInstance> (*module, host);
    const auto& plugin = instance->plugin();
    const auto* gui = instance->extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_NE (instance->extension<void> (CLAP_EXT_TIMER_SUPPORT), nullptr);
    ASSERT_NE (instance->extension<void> (CLAP_EXT_POSIX_FD_SUPPORT), nullptr);

    EXPECT_TRUE (gui->is_api_supported (&plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (&plugin, CLAP_WINDOW_API_X11, true)) << "never floating";
    EXPECT_FALSE (gui->is_api_supported (&plugin, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    // Starts true so that the false expected below must have been written by the call.
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (&plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    // A refused create must leave the plug-in able to accept the next one.
    ASSERT_FALSE (gui->create (&plugin, CLAP_WINDOW_API_WAYLAND, false));
    ASSERT_TRUE (gui->create (&plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (host.fds.empty()) << "the framework's descriptors go to the host";
    EXPECT_FALSE (host.timers.empty()) << "and a timer";

    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (&plugin, &width, &height));
    EXPECT_EQ (width, 640u);
    EXPECT_EQ (height, 680u);
    EXPECT_TRUE (gui->can_resize (&plugin));
    clap_gui_resize_hints hints{};
    ASSERT_TRUE (gui->get_resize_hints (&plugin, &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 16u);
    EXPECT_EQ (hints.aspect_ratio_height, 17u);

    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (&plugin, &window));
    ASSERT_TRUE (gui->show (&plugin));
    host.runMainLoop (plugin, settle);
    auto children = childrenOf (connection, parent);
    ASSERT_EQ (children.size(), 1u) << "the pedal's window inside the host's";
    EXPECT_EQ (children[0].width, 640);
    EXPECT_EQ (children[0].height, 680);
    EXPECT_TRUE (children[0].viewable);

    // Clicks in the window, as a player's: the host hears the new values, the lever's between
    // the gesture's begin and end (the foot switch makes no gesture of its click).
    const auto* params = instance->extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    const auto clickAt = [&] (int x, int y)
    {
        // Taken before the click, since earlier steps may have asked for a flush too.
        const int flushRequestsBefore = host.flushRequests;
        // With --window the coordinates count from the pedal's window, and they hold only at its
        // opening size, so the clicks come before the resize.
        const auto click = "xdotool mousemove --window " + std::to_string (children[0].id) + " " +
                           std::to_string (x) + " " + std::to_string (y) + " click 1";
        EXPECT_EQ (std::system (click.c_str()), 0) << click;
        // The framework handles the click only while the host's loop runs, so the flush must wait
        // for it.
        host.runMainLoop (plugin, settle);
        EXPECT_GT (host.flushRequests, flushRequestsBefore) << "the plug-in asks the host to flush";
        ClapEvents none, out;
        // The input list is empty, so what comes out is the plug-in's own doing. CLAP puts flush
        // on the main thread while a plug-in is inactive, and this test makes no call to activate
        // it.
        params->flush (&plugin, none.input(), out.output());
        return out.pushed();
    };

    const auto switched = clickAt (footSwitchX, footSwitchY);
    ASSERT_EQ (switched.size(), 1u);
    EXPECT_EQ (switched[0].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (switched[0].id, HalvaneClapIds::active);
    EXPECT_EQ (switched[0].value, 0.0) << "switched off";
    EXPECT_EQ (instance->value (HalvaneClapIds::active), 0.0);

    const auto moved = clickAt (leverX, leverY);
    ASSERT_EQ (moved.size(), 3u) << "gesture begin, value, gesture end";
    EXPECT_EQ (moved[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (moved[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (moved[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& event : moved)
        EXPECT_EQ (event.id, HalvaneClapIds::mode);
    EXPECT_EQ (instance->value (HalvaneClapIds::mode), moved[1].value);

    ClapEvents none;
    // A state the host loads is the host's own change: nothing goes back.
    const auto saved = instance->saveState();
    ASSERT_TRUE (saved.has_value());
    ASSERT_TRUE (instance->loadState (*saved));
    // Gives anything the load may have queued time to appear before the flush shows there is
    // nothing.
    host.runMainLoop (plugin, settle);
    ClapEvents afterLoad;

    params->flush (&plugin, none.input(), afterLoad.output());
    EXPECT_TRUE (afterLoad.pushed().empty());

    // A host's drag to 800 x 800 becomes the nearest 16:17 size, which is then set.
    std::uint32_t newWidth = 800, newHeight = 800;
    ASSERT_TRUE (gui->adjust_size (&plugin, &newWidth, &newHeight));
    // Cross-multiplied, the ratio is checked exactly in integers: 640 x 680 gives 10880 on both
    // sides.
    EXPECT_EQ (newWidth * 17, newHeight * 16) << newWidth << " x " << newHeight;
    EXPECT_TRUE (gui->set_size (&plugin, newWidth, newHeight));
    host.runMainLoop (plugin, settle);
    children = childrenOf (connection, parent);
    ASSERT_EQ (children.size(), 1u);
    EXPECT_EQ (children[0].width, static_cast<int> (newWidth));
    EXPECT_EQ (children[0].height, static_cast<int> (newHeight));
    ASSERT_TRUE (gui->get_size (&plugin, &width, &height));
    EXPECT_EQ (width, newWidth);
    EXPECT_EQ (height, newHeight);

    ASSERT_TRUE (gui->hide (&plugin));
    host.runMainLoop (plugin, settle);
    children = childrenOf (connection, parent);
    // Hiding must unmap the window without removing it, so one child is still expected.
    ASSERT_EQ (children.size(), 1u);
    EXPECT_FALSE (children[0].viewable) << "hidden";

    gui->destroy (&plugin);
    host.runMainLoop (plugin, settle);
    EXPECT_TRUE (childrenOf (connection, parent).empty()) << "the window is gone";
    EXPECT_TRUE (host.timers.empty()) << "its timer unregistered";
    EXPECT_EQ (host.callsOnWrongThread, 0);

    // The plug-in's code lives in the module, so the instance must be destroyed before the module
    // is released.
    instance.reset();
    module.reset();
    // RTLD_NOLOAD gives a handle only for a library that is already loaded and loads nothing
    // itself, so null shows that the module has left the process.
    EXPECT_EQ (dlopen (halvaneClapModule().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the module is unloaded";
}
