// The pedal's window in a host's window on Windows (under Wine in the test command): created,
// given the parent's window handle, shown, resized at 16:17, hidden and destroyed, the messages
// pumped by the host's main loop; then the instance destroyed and the module unloaded.
#include "HalvaneClap.h"

#include <clap/ext/gui.h>

#include <windows.h>

namespace
{
constexpr auto pumpFor = std::chrono::milliseconds (500);

/** The host's own top-level window. Wine's first window may come while its X connection is
    still starting, so a failed attempt is tried again a few times. */
HWND makeHostWindow()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"HalvaneClapTestHost";
    RegisterClassW (&windowClass);
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (HWND window =
                CreateWindowExW (0, L"HalvaneClapTestHost", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1200, 1200, nullptr, nullptr, windowClass.hInstance, nullptr))
            return window;
        Sleep (250);
    }
    ADD_FAILURE() << "the host's window cannot be made: error " << GetLastError();
    return nullptr;
}

/** The parent's first child window, or null. */
HWND childOf (HWND parent)
{
    return GetWindow (parent, GW_CHILD);
}

SIZE clientSize (HWND window)
{
    RECT rect{};
    GetClientRect (window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}
} // namespace

TEST_F (HalvaneClap, WindowEmbedsInTheHostsWindowResizesHidesAndGoesAway)
{
    const HWND parent = makeHostWindow();
    ASSERT_NE (parent, nullptr);
    auto instance = makeInstance();
    const auto& plugin = instance->plugin();
    const auto* gui = instance->extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (&plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE (gui->is_api_supported (&plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->create (&plugin, CLAP_WINDOW_API_WIN32, false));

    clap_window window{};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = parent;
    ASSERT_TRUE (gui->set_parent (&plugin, &window));
    ASSERT_TRUE (gui->show (&plugin));
    host.runMainLoop (plugin, pumpFor);
    const HWND child = childOf (parent);
    ASSERT_NE (child, nullptr) << "the pedal's window inside the host's";
    EXPECT_EQ (clientSize (child).cx, 640);
    EXPECT_EQ (clientSize (child).cy, 680);
    EXPECT_TRUE (IsWindowVisible (child));

    std::uint32_t width = 800, height = 800;
    ASSERT_TRUE (gui->adjust_size (&plugin, &width, &height));
    EXPECT_EQ (width * 17, height * 16);
    EXPECT_TRUE (gui->set_size (&plugin, width, height));
    host.runMainLoop (plugin, pumpFor);
    EXPECT_EQ (clientSize (child).cx, static_cast<LONG> (width));
    EXPECT_EQ (clientSize (child).cy, static_cast<LONG> (height));

    ASSERT_TRUE (gui->hide (&plugin));
    host.runMainLoop (plugin, pumpFor);
    EXPECT_FALSE (IsWindowVisible (child));

    gui->destroy (&plugin);
    host.runMainLoop (plugin, pumpFor);
    EXPECT_EQ (childOf (parent), nullptr) << "the window is gone";

    instance.reset();
    module.reset();
    EXPECT_EQ (GetModuleHandleA ("Halvane.clap"), nullptr) << "the module is unloaded";
    DestroyWindow (parent);
}
