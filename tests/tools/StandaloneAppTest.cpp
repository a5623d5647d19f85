// The standalone app as a user starts it on a machine without an audio device: on a private X
// server, found by its window title, photographed, and closed the way a window manager asks.

#include "ChildProgram.h"
#include "XWindowRequests.h"
#include "support/VirtualDisplay.h"

#include "definition/HalvaneDefinition.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define HALVANE_TEST_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define HALVANE_TEST_CHECKS_LEAKS 1
#endif
#endif

namespace
{
using namespace std::chrono_literals;

constexpr auto windowTimeout = 30s;
constexpr auto toolTimeout = 20s;
constexpr auto quitTimeout = 5s;
constexpr auto idleSpan = 3s;
constexpr auto paintWait = 500ms;
constexpr int paintAttempts = 20;
// Of one core: a spinning loop takes all of it, while the idle window, which paints nothing, takes
// about 0.01 under the sanitizers (0.25 when its skin repainted 20 times a second). Other tests
// running beside it have raised that by half, so this program's cases run alone.
constexpr double idleCpuShare = 0.5;
constexpr int landmarkRadius = 2;
constexpr double wholeImageTolerance = 6.0; // mean difference per channel, 0..255
constexpr double landmarkTolerance = 12.0;

/** What the app's environment needs so that LeakSanitizer, which checks the app as it ends, reports
    the app's own leaks only. Where ALSA's JACK plug-in is installed, listing the audio devices
    loads it and, through it, JACK's client library, which fails to reach a server, keeps what it
    allocated in its globals and is unloaded with the plug-in; LeakSanitizer then no longer sees
    those globals and reports their blocks as leaked from an unknown module. Preloaded, the library
    stays loaded and its globals keep the blocks reachable. */
std::vector<std::string> keepJackLoadedForLeakChecks()
{
#if HALVANE_TEST_CHECKS_LEAKS
    // Looked for by loading it, here too for good: closed again, it would leave this program the
    // same report.
    static void* const jack = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (jack != nullptr)
        return {"LD_PRELOAD=libjack.so.0"};
#endif
    return {};
}

struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** The mean channel difference of a square patch of two images, at a point of each. */
double patchDifference (const juce::Image& a, juce::Point<int> inA, const juce::Image& b,
                        juce::Point<int> inB, int radius)
{
    double sum = 0.0;
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const auto pa = a.getPixelAt (inA.x + dx, inA.y + dy);
            const auto pb = b.getPixelAt (inB.x + dx, inB.y + dy);
            sum += std::abs (pa.getRed() - pb.getRed()) + std::abs (pa.getGreen() - pb.getGreen()) +
                   std::abs (pa.getBlue() - pb.getBlue());
            count += 3;
        }
    return sum / count;
}

/** The mean difference of a grid of points of the snapshot and the screen with the snapshot's
    corner at origin on the screen. */
double gridDifference (const juce::Image& screen, juce::Point<int> origin, const juce::Image& snapshot)
{
    constexpr int grid = 48;
    double sum = 0.0;
    for (int gy = 0; gy < grid; ++gy)
        for (int gx = 0; gx < grid; ++gx)
        {
            const juce::Point<int> p{(2 * gx + 1) * snapshot.getWidth() / (2 * grid),
                                     (2 * gy + 1) * snapshot.getHeight() / (2 * grid)};
            sum += patchDifference (screen, origin + p, snapshot, p, 0);
        }
    return sum / (grid * grid);
}

struct EditorMatch
{
    juce::Point<int> origin; // of the editor on the screen
    double difference = 1.0e9;
};

/** Where the editor sits inside the window: the app puts its title bar, and at times a notice,
    above it, so the closest match of the snapshot within the window frame decides. */
EditorMatch findEditor (const juce::Image& screen, const WindowGeometry& frame, const juce::Image& snapshot)
{
    EditorMatch best;
    for (int dy = 0; dy <= frame.height - snapshot.getHeight(); ++dy)
        for (int dx = 0; dx <= frame.width - snapshot.getWidth(); ++dx)
        {
            const juce::Point<int> origin{frame.x + dx, frame.y + dy};
            if (const auto d = gridDifference (screen, origin, snapshot); d < best.difference)
                best = {origin, d};
        }
    return best;
}

class StandaloneApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (display.isRunning()) << "Xvfb (Debian package xvfb) did not start";
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (XWindowRequests::announceWindowManagerProtocols (display.displayName()));

        // A fresh home keeps saved window positions and states of earlier runs out of the test.
        auto environment = keepJackLoadedForLeakChecks();
        environment.push_back (display.environmentEntry());
        environment.push_back ("HOME=" + home.getFullPathName().toStdString());
        app = std::make_unique<ChildProgram> (std::vector<std::string>{HALVANE_APP_PATH}, environment);
        ASSERT_TRUE (app->started());

        window = findWindow();
        ASSERT_NE (window, 0ul) << "no visible window titled Halvane appeared within "
                                << windowTimeout.count() << " s";
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "files of the failed test kept in " << home.getFullPathName() << "\n";
        else
            home.deleteRecursively();
    }

    std::vector<std::string> onDisplay() const { return {display.environmentEntry()}; }

    unsigned long findWindow() const
    {
        // Asked again until it answers: a window that goes away while xdotool inspects it ends
        // xdotool with an X error, which --sync would not survive.
        const auto deadline = std::chrono::steady_clock::now() + windowTimeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto found = ChildProgram::run (
                {"xdotool", "search", "--onlyvisible", "--name", "^Halvane$"}, onDisplay(), toolTimeout);
            if (found.has_value() && found->first == 0)
                return std::strtoul (found->second.c_str(), nullptr, 10);
            std::this_thread::sleep_for (200ms);
        }
        return 0;
    }

    WindowGeometry geometry() const
    {
        const auto shell = ChildProgram::run (
            {"xdotool", "getwindowgeometry", "--shell", std::to_string (window)}, onDisplay(), toolTimeout);
        WindowGeometry g;
        if (!shell.has_value())
            return g;

        for (const auto& line : juce::StringArray::fromLines (shell->second))
        {
            const auto key = line.upToFirstOccurrenceOf ("=", false, false);
            const auto number = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            if (key == "X")
                g.x = number;
            if (key == "Y")
                g.y = number;
            if (key == "WIDTH")
                g.width = number;
            if (key == "HEIGHT")
                g.height = number;
        }
        return g;
    }

    juce::Image screenshot() const
    {
        const auto file = home.getChildFile ("screen.png");
        const auto taken = ChildProgram::run ({"import", "-display", display.displayName(), "-window", "root",
                                               file.getFullPathName().toStdString()},
                                              {}, toolTimeout);
        if (!taken.has_value() || taken->first != 0)
            return {};
        return juce::ImageFileFormat::loadFrom (file);
    }

    /** What the editor draws by itself, at the size the app opens it. */
    juce::Image editorSnapshot()
    {
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f)
                         .convertedToFormat (juce::Image::RGB);
        editor.reset();
        juce::PNGImageFormat().writeImageToStream (image,
                                                   *home.getChildFile ("editor.png").createOutputStream());
        return image;
    }

    VirtualDisplay display{1280, 1024};
    juce::File home{juce::File::createTempFile ("halvane-app-home")};
    std::unique_ptr<ChildProgram> app;
    unsigned long window = 0;
};

TEST_F (StandaloneApp, ShowsThePedalAsTheEditorDrawsIt)
{
    // The test draws the editor itself on the same display, so it needs to reach it.
    setenv ("DISPLAY", display.displayName().c_str(), 1);
    const auto snapshot = editorSnapshot();
    // The first paint follows the window's appearance, later on a busy machine: photograph until
    // the editor shows or the attempts run out.
    juce::Image screen;
    EditorMatch match;
    for (int attempt = 0; attempt < paintAttempts && !(match.difference < wholeImageTolerance); ++attempt)
    {
        std::this_thread::sleep_for (paintWait);
        screen = screenshot();
        const auto frame = geometry();
        ASSERT_TRUE (screen.isValid()) << "ImageMagick's import could not photograph the display";
        ASSERT_GE (frame.width, snapshot.getWidth());
        ASSERT_GE (frame.height, snapshot.getHeight());
        match = findEditor (screen, frame, snapshot);
    }

    const auto best = match.origin;
    const auto bestDifference = match.difference;
    EXPECT_LT (bestDifference, wholeImageTolerance) << "the window does not show what the editor draws";

    // Landmarks of the pedal: the LED, the foot switch and every knob, from the skin's geometry.
    const auto definition = makeDefinition();
    const auto crop = definition.skinCrop;
    const float scale = static_cast<float> (snapshot.getWidth()) / static_cast<float> (crop.getWidth());
    auto toEditor = [&] (int skinX, int skinY)
    { return (juce::Point<int> (skinX - crop.getX(), skinY - crop.getY()).toFloat() * scale).roundToInt(); };

    std::vector<std::pair<std::string, juce::Point<int>>> landmarks;
    for (const auto& footSwitch : definition.footSwitches)
    {
        landmarks.emplace_back ("LED", toEditor (footSwitch.ledX, footSwitch.ledY));
        landmarks.emplace_back ("foot switch", toEditor (footSwitch.x, footSwitch.y));
    }
    for (const auto& knob : definition.knobs)
        landmarks.emplace_back ("knob " + knob.parameterId.toStdString(), toEditor (knob.x, knob.y));

    for (const auto& [name, point] : landmarks)
        EXPECT_LT (patchDifference (screen, best + point, snapshot, point, landmarkRadius), landmarkTolerance)
            << name << " at " << point.x << "," << point.y << " of the editor";
}

TEST_F (StandaloneApp, IdlesWithoutAnAudioDevice)
{
    const double before = app->cpuSeconds();
    std::this_thread::sleep_for (idleSpan);
    const double used = app->cpuSeconds() - before;

    EXPECT_FALSE (app->waitForExit (0ms).has_value()) << "the app quit by itself";
    EXPECT_LT (used, idleCpuShare * std::chrono::duration<double> (idleSpan).count())
        << "the app used " << used << " s of CPU in " << idleSpan.count() << " s of idling";
}

TEST_F (StandaloneApp, QuitsWhenItsWindowIsClosed)
{
    ASSERT_TRUE (XWindowRequests::requestClose (display.displayName(), window));

    const auto status = app->waitForExit (quitTimeout);
    ASSERT_TRUE (status.has_value()) << "still running " << quitTimeout.count()
                                     << " s after the close request";
    EXPECT_EQ (*status, 0);
}
} // namespace
