// One full paint of the pedal's skin, children included, at the window's opening size and at
// its largest. The skin repaints 20 times a second while the window is open. Needs a display:
// run it under Xvfb on a machine without one.
#include "processor/PedalPluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void paintSkin (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    const auto width = static_cast<int> (state.range (0));
    editor->setSize (width, juce::roundToInt (width / editor->getConstrainer()->getFixedAspectRatio()));

    auto* skin = editor->getChildComponent (0);
    juce::Image canvas (juce::Image::RGB, skin->getWidth(), skin->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        skin->paintEntireComponent (g, false);
    }
    state.counters["ms_per_paint"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * 1e-3,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (paintSkin)
    ->Arg (640)
    ->Arg (1280)
    ->ArgName ("width")
    ->Unit (benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

BENCHMARK_MAIN();
