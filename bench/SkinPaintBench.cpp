// One full paint of the pedal's skin, children included, at the window's opening size and at
// its largest, on displays scaled by 1, 1.5 and 2 (device pixels per window pixel). The skin
// repaints 20 times a second while the window is open. Needs a display: run it under Xvfb on a
// machine without one.
#include "processor/PedalPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double percentPerUnit = 100.0;

void paintSkin (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    const auto width = static_cast<int> (state.range (0));
    const auto deviceScale = static_cast<float> (static_cast<double> (state.range (1)) / percentPerUnit);
    editor->setSize (width, juce::roundToInt (width / editor->getConstrainer()->getFixedAspectRatio()));

    auto* skin = editor->getChildComponent (0);
    const auto device = skin->getLocalBounds() * deviceScale;
    juce::Image canvas (juce::Image::RGB, device.getWidth(), device.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (deviceScale));
        skin->paintEntireComponent (g, false);
    }
    state.counters["ms_per_paint"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * 1e-3,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (paintSkin)
    ->ArgsProduct ({{640, 1280}, {100, 150, 200}})
    ->ArgNames ({"width", "scale_percent"})
    ->Unit (benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

BENCHMARK_MAIN();
