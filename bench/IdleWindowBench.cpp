// The pedal's window open and left alone, as a user has it: the editor in a window of its own
// with the real message loop running, on a display scaled by 1 and by 2 (the framework's global
// scale factor, which it honours under Xvfb). Reports the CPU time the whole process uses per
// second of wall time while nothing moves. The skin repaints only when what it shows changes, so
// idle it paints nothing; the "repaint_every_period" cases add a timer that repaints the whole
// skin every 50 ms, as the skin itself used to, to give the figure before that in the same run.
// The standalone app is measured too, idle with its window open. Starts its own Xvfb when no
// display is set.
#include "processor/PedalPluginProcessor.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/tools/ChildProgram.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <thread>

namespace
{
// The first paints resample the skin; the framework then keeps the window's back-buffer, and its
// vertical-blank timer running at the display's rate, for 3 s after the last paint.
constexpr int settleMilliseconds = 5000;
constexpr int idleMilliseconds = 10000;
constexpr double percentPerUnit = 100.0;
constexpr int formerRefreshMilliseconds = 50;

/** A transparent child over the whole skin that counts its paints and notes the device scale. */
class PaintProbe : public juce::Component
{
public:
    PaintProbe() { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    }

    int paints = 0;
    float deviceScale = 0.0f;
};

/** Repaints a component every period whether or not anything changed. */
class PeriodicRepaint : public juce::Timer
{
public:
    explicit PeriodicRepaint (juce::Component& target) : component (target) {}
    void timerCallback() override { component.repaint(); }

private:
    juce::Component& component;
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 1e-3;
}

void idleWindow (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::Desktop::getInstance().setGlobalScaleFactor (
        static_cast<float> (static_cast<double> (state.range (0)) / percentPerUnit));

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* skin = editor->getChildComponent (0);
    PaintProbe probe;
    skin->addAndMakeVisible (probe);
    probe.setBounds (skin->getLocalBounds());

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    PeriodicRepaint former (*skin);
    if (state.range (1) != 0)
        former.startTimer (formerRefreshMilliseconds);

    for (auto _ : state)
    {
        double cpuAtStart = 0.0;
        double wallAtStart = 0.0;
        int paintsAtStart = 0;
        juce::Timer::callAfterDelay (settleMilliseconds,
                                     [&]
                                     {
                                         cpuAtStart = processCpuSeconds();
                                         wallAtStart = wallSeconds();
                                         paintsAtStart = probe.paints;
                                     });
        juce::Timer::callAfterDelay (settleMilliseconds + idleMilliseconds,
                                     [&]
                                     {
                                         const auto wall = wallSeconds() - wallAtStart;
                                         state.SetIterationTime (wall);
                                         state.counters["cpu_percent"] =
                                             percentPerUnit * (processCpuSeconds() - cpuAtStart) / wall;
                                         state.counters["paints_per_second"] =
                                             static_cast<double> (probe.paints - paintsAtStart) / wall;
                                         juce::MessageManager::getInstance()->stopDispatchLoop();
                                     });
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    former.stopTimer();
    state.counters["device_scale"] = probe.deviceScale;
    skin->removeChildComponent (&probe);
}
} // namespace

// The standalone app started as a user starts it, with a home of its own, its window open and
// left alone; its CPU time from /proc over the idle span after it has settled.
void idleStandaloneApp (benchmark::State& state)
{
    constexpr auto appSettle = std::chrono::seconds (5);
    constexpr auto appIdle = std::chrono::seconds (10);
    const auto home = juce::File::createTempFile ("halvane-idle-app-home");
    home.createDirectory();

    for (auto _ : state)
    {
        ChildProgram app ({HALVANE_APP_PATH}, {"HOME=" + home.getFullPathName().toStdString()}, false, true);
        if (!app.started())
        {
            state.SkipWithError ("the app did not start");
            break;
        }
        std::this_thread::sleep_for (appSettle);
        const auto cpuAtStart = app.cpuSeconds();
        const auto wallAtStart = wallSeconds();
        std::this_thread::sleep_for (appIdle);
        const auto wall = wallSeconds() - wallAtStart;
        state.SetIterationTime (wall);
        state.counters["cpu_percent"] = percentPerUnit * (app.cpuSeconds() - cpuAtStart) / wall;
        if (app.waitForExit (std::chrono::milliseconds (0)).has_value())
            state.SkipWithError ("the app ended while idle");
        app.signal (SIGTERM);
        app.waitForExit (std::chrono::seconds (5));
    }

    home.deleteRecursively();
}

BENCHMARK (idleStandaloneApp)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

BENCHMARK (idleWindow)
    ->ArgsProduct ({{100, 200}, {1, 0}})
    ->ArgNames ({"scale_percent", "repaint_every_period"})
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);

int main (int argc, char** argv)
{
    const auto display = VirtualDisplay::unlessOneIsSet();
    VirtualDisplay::tolerateXErrors();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
