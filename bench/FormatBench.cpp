// The same pedal through its two plug-in formats, loaded as hosts load them: the built
// Halvane.vst3 through the bare VST3 host of tests/host and the built Halvane.clap through the
// CLAP host of tests/clap, on the same audio in blocks of 512, each mode. The difference is what
// each format's entry costs around the processor.
#include "BundleInstance.h"
#include "ClapInstance.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr std::uint32_t benchBlock = 512;
constexpr size_t benchFrames = 48000;

std::vector<std::vector<float>> music()
{
    std::vector<std::vector<float>> channels (2, std::vector<float> (benchFrames));
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < benchFrames; ++i)
        {
            const auto t = static_cast<double> (i) / benchRate;
            channels[c][i] =
                static_cast<float> (0.3 * std::sin (2.0 * M_PI * (220.0 + 3.0 * c) * t) +
                                    0.2 * std::sin (2.0 * M_PI * 331.0 * t) * std::sin (3.0 * t));
        }
    return channels;
}

void vst3 (benchmark::State& state)
{
    PluginModule module (HALVANE_VST3_MODULE_FILE);
    BundleInstance instance (module);
    instance.setParameters ({{u"Mode", static_cast<double> (state.range (0)) / 2.0}});
    const auto input = music();
    for (auto _ : state)
    {
        auto channels = input;
        instance.process (channels);
        benchmark::DoNotOptimize (channels.data());
    }
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations() * benchFrames));
}

void clap (benchmark::State& state)
{
    ClapHost host;
    ClapModule module (HALVANE_CLAP_MODULE_FILE);
    ClapInstance instance (module, host);
    // Mode's id, as the CLAP tests pin it.
    constexpr clap_id modeId = 1819205650;
    instance.render (music(), benchRate, benchBlock, {{0, modeId, static_cast<double> (state.range (0))}});
    const auto input = music();
    for (auto _ : state)
    {
        auto output = instance.render (input, benchRate, benchBlock);
        benchmark::DoNotOptimize (output.data());
    }
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations() * benchFrames));
}
} // namespace

// Mode 0 Coil, 1 Dynamo, 2 Generator; items are stereo frames.
BENCHMARK (vst3)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (clap)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
