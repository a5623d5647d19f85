// Halvane's own window inside Ardour's: Ardour 7.3 with its window on a private X server, a
// session made by ardour7-lua opened with Halvane's window shown (Ardour reopens the plug-in
// windows a session marks as open), a preset chosen from the pedal's own menu with the mouse as a
// user chooses it, the session saved with Ctrl+S and Ardour quit with Ctrl+Q. Ardour's controls
// in the saved session, and the session reopened headless, must hold the preset's values.

#include "ArdourSessionFile.h"
#include "ArdourSessionTest.h"
#include "ChildProgram.h"
#include "PresetTable.h"
#include "support/VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Point
{
    int x, y;
};

/** A rectangle of a window, in the window's pixels. */
struct Area
{
    int x, y, width, height;
};

constexpr int screenWidth = 1600;
constexpr int screenHeight = 1200;
constexpr int editorWidth = 640;
constexpr int editorHeight = 680;
constexpr Point pluginWindowPosition{200, 100};

// The pedal's own menu, as the bare host's editor test clicks it: opened at (20, 20) in the
// editor, its first preset line (the first preset of the table) below its first heading (the
// framework's heights, which do not depend on the system's fonts).
constexpr Point menuClick{20, 20};
constexpr Point firstPresetLine{60, 20 + 3 + 35 + 11};
// Where the open menu shows its first heading: on the closed pedal, plain textured body above the
// knobs, which no preset changes.
constexpr Area firstHeading{30, 28, 170, 27};
// The painted body shows over a thousand colours there, the menu under a hundred, an unpainted
// window one.
constexpr size_t paintedColoursAtLeast = 200;
// A closed menu leaves the body as it was, give or take a trace (a hundredth of its points).
constexpr size_t closedMenuTraceDivisor = 100;

// Ardour's window opens a session on the Dummy engine within seconds; a minute means it is stuck.
constexpr auto windowOpenLimit = 60s;
constexpr auto stepLimit = 10s;
constexpr auto saveLimit = 20s;
constexpr auto quitLimit = 30s;
constexpr auto pollInterval = 50ms;
constexpr auto paintSettleTime = 200ms;
constexpr auto menuAnswerLimit = 2s;
// Longer than the quarter of a second in which the framework's menu takes no click.
const std::string menuRestSeconds = "0.5";
constexpr auto xdotoolLimit = 10s;

/** Asks again until the answer is true or the time is up; true when it was answered so. */
bool waitFor (std::chrono::milliseconds limit, const std::function<bool()>& answered)
{
    const auto deadline = Clock::now() + limit;
    while (!answered())
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (pollInterval);
    }
    return true;
}

std::string nameOf (Display* display, Window window)
{
    char* name = nullptr;
    std::string text;
    if (XFetchName (display, window, &name) != 0 && name != nullptr)
    {
        text = name;
        XFree (name);
    }
    return text;
}

std::vector<Window> childrenOf (Display* display, Window parent)
{
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) != 0)
    {
        found.assign (children, children + count);
        XFree (children);
    }
    return found;
}

bool isShownAtSize (Display* display, Window window, int width, int height)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
           (width < 0 || (attributes.width == width && attributes.height == height));
}

/** A shown top-level window whose title contains the text, or 0. */
Window shownTopLevelNamed (Display* display, const std::string& text)
{
    XSync (display, False);
    for (const auto window : childrenOf (display, DefaultRootWindow (display)))
        if (isShownAtSize (display, window, -1, -1) &&
            nameOf (display, window).find (text) != std::string::npos)
            return window;
    return 0;
}

/** The deepest window below the given one that shows at that size (the framework's own window
    inside the host's frame rather than the frame), or 0. */
Window deepestOfSize (Display* display, Window parent, int width, int height)
{
    for (const auto child : childrenOf (display, parent))
    {
        if (const auto below = deepestOfSize (display, child, width, height))
            return below;
        if (isShownAtSize (display, child, width, height))
            return child;
    }
    return 0;
}

/** What the screen shows in the area of the window, a pixel value for each of its points (empty
    when the window cannot be read, e.g. once it is gone). */
std::vector<unsigned long> pixelsOf (Display* display, Window window, const Area& area)
{
    std::vector<unsigned long> pixels;
    auto* image = XGetImage (display, window, area.x, area.y, static_cast<unsigned int> (area.width),
                             static_cast<unsigned int> (area.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels.push_back (XGetPixel (image, x, y));
    XDestroyImage (image);
    return pixels;
}

/** How many points of two pictures of one area differ by more than a trace in any of red, green
    and blue (8 bits each on Xvfb's 24-bit screen); a point only one of them has differs. */
size_t differingPixels (const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    constexpr int channelTolerance = 8;
    const auto channel = [] (unsigned long pixel, int shift)
    { return static_cast<int> ((pixel >> shift) & 0xff); };
    const auto common = std::min (a.size(), b.size());
    size_t differing = std::max (a.size(), b.size()) - common;
    for (size_t index = 0; index < common; ++index)
        for (const int shift : {0, 8, 16})
            if (std::abs (channel (a[index], shift) - channel (b[index], shift)) > channelTolerance)
            {
                ++differing;
                break;
            }
    return differing;
}

size_t distinctColours (const std::vector<unsigned long>& pixels)
{
    return std::set<unsigned long> (pixels.begin(), pixels.end()).size();
}

std::string windowId (Window window)
{
    return std::to_string (window);
}

std::string text (const Point& point)
{
    return std::to_string (point.x) + ", " + std::to_string (point.y);
}
} // namespace

class ArdourWindow : public ArdourSessionTest
{
protected:
    void SetUp() override
    {
        ArdourSessionTest::SetUp();
        ASSERT_TRUE (display.isRunning()) << "Xvfb (Debian package xvfb) did not start";
        ASSERT_TRUE (sandbox.prepareForTheWindow()) << "Ardour's configuration could not be written";
        connection = XOpenDisplay (display.displayName().c_str());
        ASSERT_NE (connection, nullptr) << "the test cannot reach its own X server";
    }

    void TearDown() override
    {
        if (connection != nullptr)
            XCloseDisplay (connection);
    }

    /** Mouse and keyboard as the X server's own input; false when xdotool failed or hung. */
    bool xdotool (const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{"xdotool"};
        command.insert (command.end(), arguments.begin(), arguments.end());
        const auto result = ChildProgram::run (command, {display.environmentEntry()}, xdotoolLimit);
        return result.has_value() && result->first == 0;
    }

    /** For a failure to show: the screen as it is, photographed into the test's working folder
        (ImageMagick's import), and the end of Ardour's log. */
    std::string failureContext() const
    {
        const auto photo = juce::File::getCurrentWorkingDirectory()
                               .getChildFile ("ArdourWindow-failure.png")
                               .getFullPathName();
        const auto photographed = ChildProgram::run ({"import", "-window", "root", photo.toStdString()},
                                                     {display.environmentEntry()}, xdotoolLimit);
        const auto where =
            photographed.has_value() && photographed->first == 0
                ? "\nthe screen is in " + photo.toStdString()
                : std::string ("\nthe screen could not be photographed (ImageMagick's import)");
        return where + "\nArdour's log:\n" + sandbox.windowLog().getLastCharacters (4000).toStdString();
    }

    VirtualDisplay display{screenWidth, screenHeight};
    Display* connection = nullptr;
};

TEST_F (ArdourWindow, PresetChosenInHalvanesOwnMenuReachesArdoursControlsAndTheSavedSession)
{
    const auto table = PresetTable::readFile (HALVANE_PRESET_TABLE);
    ASSERT_FALSE (table.empty());
    const auto& preset = table.front();

    createSession ({});
    const auto before = reportedValues (runOnSession ("open-session.lua").linesAfter ("value"));
    ASSERT_NE (differencesFromPreset (before, preset), "")
        << "the new session holds " << preset.name << " already";
    {
        ArdourSessionFile session (sessionFolder(), sessionName);
        ASSERT_TRUE (session.showPluginWindow ("Halvane", pluginWindowPosition.x, pluginWindowPosition.y) &&
                     session.save())
            << "the session's file cannot mark Halvane's window as open";
    }
    const auto sessionFile = sessionFolder().getChildFile (juce::String (sessionName) + ".ardour");

    auto ardour = sandbox.startWithWindow (sessionFile, display.environmentEntry());
    ASSERT_TRUE (ardour->started()) << "Ardour (Debian package ardour) did not start";
    const auto ardourRuns = [&] { return !ardour->waitForExit (0ms).has_value(); };

    Window pluginWindow = 0;
    ASSERT_TRUE (waitFor (windowOpenLimit,
                          [&]
                          {
                              pluginWindow = shownTopLevelNamed (connection, "Halvane");
                              return pluginWindow != 0 || !ardourRuns();
                          }) &&
                 pluginWindow != 0)
        << "Halvane's window did not open in Ardour within " << windowOpenLimit.count() << " s"
        << (ardourRuns() ? "" : " (Ardour ended)") << failureContext();

    // The framework's window inside Ardour's frame, painted: the pedal's body where the menu's
    // first heading will show has its texture and stays the same from one look to the next.
    Window editor = 0;
    std::vector<unsigned long> pedalBody;
    ASSERT_TRUE (waitFor (stepLimit,
                          [&]
                          {
                              editor = deepestOfSize (connection, pluginWindow, editorWidth, editorHeight);
                              if (editor == 0)
                                  return false;
                              const auto earlier = pixelsOf (connection, editor, firstHeading);
                              std::this_thread::sleep_for (paintSettleTime);
                              pedalBody = pixelsOf (connection, editor, firstHeading);
                              return distinctColours (pedalBody) >= paintedColoursAtLeast &&
                                     differingPixels (earlier, pedalBody) == 0;
                          }))
        << "the pedal (" << editorWidth << " x " << editorHeight
        << ") was not painted in Halvane's window within " << stepLimit.count()
        << " s: " << (editor == 0 ? "no window of its size" : "its window found") << ", "
        << distinctColours (pedalBody) << " colours where the menu's first heading opens" << failureContext();

    // The menu opens inside the pedal's window (the editor is its parent), over the body where its
    // first heading goes. The window shows before the framework in Ardour's process answers its
    // input, so a right-click that opens nothing is given again until the step's time is up.
    const auto menuShown = [&] {
        return differingPixels (pedalBody, pixelsOf (connection, editor, firstHeading)) >
               pedalBody.size() / 2;
    };
    int rightClicks = 0;
    ASSERT_TRUE (waitFor (stepLimit,
                          [&]
                          {
                              ++rightClicks;
                              EXPECT_TRUE (xdotool ({"mousemove", "--window", windowId (editor),
                                                     std::to_string (menuClick.x),
                                                     std::to_string (menuClick.y), "click", "3"}))
                                  << "xdotool (Debian package xdotool) could not right-click the pedal";
                              return waitFor (menuAnswerLimit, menuShown);
                          }))
        << "the pedal's menu did not open within " << stepLimit.count() << " s (" << rightClicks
        << " right-clicks at " << text (menuClick) << " in the pedal)" << failureContext();
    std::cout << "the pedal's menu opened after " << rightClicks << " right-click(s)\n";

    // The framework's menu takes no click in its first quarter of a second (the click that opened
    // it may still be under way), so the pointer rests on the line a little longer first, as a
    // user's does; a click that closes nothing is given again.
    const auto menuClosed = [&]
    {
        return differingPixels (pedalBody, pixelsOf (connection, editor, firstHeading)) <=
               pedalBody.size() / closedMenuTraceDivisor;
    };
    int leftClicks = 0;
    ASSERT_TRUE (waitFor (stepLimit,
                          [&]
                          {
                              ++leftClicks;
                              EXPECT_TRUE (xdotool ({"mousemove", "--window", windowId (editor),
                                                     std::to_string (firstPresetLine.x),
                                                     std::to_string (firstPresetLine.y), "sleep",
                                                     menuRestSeconds, "click", "1"}))
                                  << "xdotool could not click the menu's first preset line";
                              return waitFor (menuAnswerLimit, menuClosed);
                          }))
        << "the pedal's menu did not close within " << stepLimit.count() << " s (" << leftClicks
        << " clicks on " << preset.name << " at " << text (firstPresetLine) << ")" << failureContext();
    std::cout << "the menu took " << preset.name << " after " << leftClicks << " click(s)\n";

    // Ctrl+S and Ctrl+Q go to Ardour's main window ("<session> - Ardour"), given the focus first:
    // the click left it with the pedal.
    const auto mainWindow = shownTopLevelNamed (connection, " - Ardour");
    ASSERT_NE (mainWindow, 0u) << "Ardour's main window is not shown" << failureContext();
    ASSERT_TRUE (xdotool ({"windowfocus", "--sync", windowId (mainWindow)}))
        << "xdotool could not give Ardour's main window the focus";
    const auto unsavedAt = sessionFile.getLastModificationTime();
    ASSERT_TRUE (xdotool ({"key", "ctrl+s"})) << "xdotool could not press Ctrl+S";
    ASSERT_TRUE (waitFor (saveLimit, [&] { return sessionFile.getLastModificationTime() != unsavedAt; }))
        << "Ardour did not save the session within " << saveLimit.count() << " s of Ctrl+S"
        << failureContext();

    ASSERT_TRUE (xdotool ({"key", "ctrl+q"})) << "xdotool could not press Ctrl+Q";
    const auto status = ardour->waitForExit (quitLimit);
    ASSERT_TRUE (status.has_value()) << "Ardour did not quit within " << quitLimit.count() << " s of Ctrl+Q"
                                     << failureContext();
    EXPECT_EQ (*status, 0) << "Ardour's exit status" << failureContext();

    const ArdourSessionFile saved (sessionFolder(), sessionName);
    ASSERT_TRUE (saved.isOpen()) << "the saved session cannot be read";
    EXPECT_EQ (differencesFromPreset (saved.controlValues ("Halvane"), preset), "")
        << "Ardour's controls in the saved session";

    const auto reopened = reportedValues (runOnSession ("open-session.lua").linesAfter ("value"));
    EXPECT_EQ (differencesFromPreset (reopened, preset), "") << "the session reopened";
}
