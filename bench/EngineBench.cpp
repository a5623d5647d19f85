// Engine cost per mode: 512-frame stereo blocks at 48 kHz, parameters handed over before every
// block as the processor does. Reports nanoseconds per stereo frame and the real-time factor
// (seconds of audio processed per second of CPU).
#include "engine/HalvaneDSP.h"
#include "engine/vecmath/VectorMath.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int sourceBlocks = 64;

juce::AudioBuffer<float> makeMusic()
{
    juce::AudioBuffer<float> source (2, blockSize * sourceBlocks);
    juce::Random random (1234);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const double t = i / sampleRate;
            const double tone = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t + c) +
                                0.2 * std::sin (juce::MathConstants<double>::twoPi * 331.0 * t) +
                                0.1 * std::sin (juce::MathConstants<double>::twoPi * 1250.0 * t);
            source.setSample (
                c, i,
                static_cast<float> (tone *
                                    (0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * t))) +
                    (random.nextFloat() - 0.5f) * 0.01f);
        }
    return source;
}

/** The engine in a mode (range 0), its float functions through a path (range 1: 0 one value at
    a time, 1 four lanes with SSE2, 2 eight lanes with FMA, the path a processor with AVX2 takes,
    3 four NEON lanes with FMA, AArch64's); a path the processor does not have is skipped. */
void processMode (benchmark::State& state)
{
    const auto mode = static_cast<float> (state.range (0));
    const float settings[] = {0.5f, 0.5f, 0.5f, 1.0f, 0.5f, mode, 1.0f};

    const auto source = makeMusic();
    juce::AudioBuffer<float> block (2, blockSize);
    HalvaneDSP engine;
    const auto path = static_cast<halvane::vecmath::VectorMath::Path> (state.range (1));
    engine.forceMathsPath (path);
    engine.prepare (sampleRate);
    if (engine.mathsPath() != path)
    {
        state.SkipWithError ("the processor has no such path");
        return;
    }

    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position * blockSize, blockSize);
        position = (position + 1) % sourceBlocks;

        for (int index = 0; index < 7; ++index)
            engine.setParameter (index, settings[index]);
        engine.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_frame"] =
        benchmark::Counter (frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
/** The float-function calls one frame of a mode must make, on arguments of the sizes the engine
    sees, a block at a time through a path (0: one value at a time, 1: four lanes, 2: eight lanes
    with FMA, 3: four NEON lanes): the floor under the engine's cost. */
void vectorFloor (benchmark::State& state)
{
    using halvane::vecmath::VectorMath;
    const int voices = 2 + 2 * static_cast<int> (state.range (0));
    const bool drift = state.range (0) == 2;
    const auto maths = VectorMath::withPath (static_cast<VectorMath::Path> (state.range (1)));
    if (static_cast<int> (maths.path()) != state.range (1))
    {
        state.SkipWithError ("the processor has no such path");
        return;
    }

    std::array<float, blockSize> x{}, in{}, out{};
    float next = 0.1f;
    const auto each = [&] (auto&& argument)
    {
        for (int i = 0; i < blockSize; ++i)
            in[static_cast<size_t> (i)] = argument (x[static_cast<size_t> (i)]);
    };
    const auto done = [&] { benchmark::DoNotOptimize (out.data()); };

    for (auto _ : state)
    {
        for (auto& value : x)
            value = next = next < 0.9f ? next + 1e-4f : 0.1f;
        maths.tanh (x.data(), out.data(), blockSize);
        done();
        each ([] (float v) { return v + 0.003f; });
        maths.pow (in.data(), -0.25f, out.data(), blockSize);
        done();
        for (int i = 0; i < blockSize; ++i)
            out[static_cast<size_t> (i)] = std::sqrt (x[static_cast<size_t> (i)]);
        done();
        each ([] (float v) { return v * 2.0f; });
        maths.tanh (in.data(), out.data(), blockSize);
        done();
        each ([] (float v) { return v * 3.0f; });
        maths.tanh (in.data(), out.data(), blockSize);
        done();
        for (int v = 0; v < voices; ++v)
        {
            const auto voice = static_cast<float> (v);
            each ([voice] (float value) { return 0.9f * value + voice; });
            maths.tanh (in.data(), out.data(), blockSize);
            done();
            each ([voice] (float value) { return -value * (voice + 1.0f); });
            maths.exp (in.data(), out.data(), blockSize);
            done();
            each ([] (float value) { return value * 0.01f + 0.0015f; });
            maths.pow (in.data(), 0.33333334f, out.data(), blockSize);
            done();
        }
        if (drift)
        {
            each ([] (float value) { return value * 6.2831855f; });
            maths.sin (in.data(), out.data(), blockSize);
            done();
            each ([] (float value) { return value * 3.0f; });
            maths.sin (in.data(), out.data(), blockSize);
            done();
        }
    }

    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ns_per_frame"] =
        benchmark::Counter (frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** One float function alone through a path (range 1, as above), called on 32-value chunks of a
    block of arguments as the engine calls it. Reports nanoseconds per value. */
template <typename Call>
void timeChunks (benchmark::State& state, const std::array<float, blockSize>& in, Call call)
{
    using halvane::vecmath::VectorMath;
    const auto maths = VectorMath::withPath (static_cast<VectorMath::Path> (state.range (1)));
    if (static_cast<int> (maths.path()) != state.range (1))
    {
        state.SkipWithError ("the processor has no such path");
        return;
    }
    constexpr int chunk = 32;
    std::array<float, blockSize> out{};
    for (auto _ : state)
    {
        for (int from = 0; from < blockSize; from += chunk)
            call (maths, in.data() + from, out.data() + from, chunk);
        benchmark::DoNotOptimize (out.data());
    }
    state.counters["ns_per_value"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize * 1e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** tanh alone on arguments like the engine's: a slow wave scaled by range 0 (1: mostly within
    +-1, 4: over every branch of the kernel up to saturation). */
void tanhChunks (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0));
    std::array<float, blockSize> in{};
    for (int i = 0; i < blockSize; ++i)
        in[static_cast<size_t> (i)] =
            scale * static_cast<float> (std::sin (0.05 * i) * (0.6 + 0.4 * std::sin (0.0123 * i)));
    timeChunks (state, in,
                [] (const halvane::vecmath::VectorMath& maths, const float* x, float* y, int n)
                { maths.tanh (x, y, n); });
}

/** pow alone with one exponent, as the engine calls it: the voices' expander exponent on small
    levels (range 0 = 0), the input compressor's on levels near one (1), a rate's on values near
    one (2). */
void powChunks (benchmark::State& state)
{
    constexpr float exponents[] = {0.33333334f, -0.25f, 80.0f};
    const auto which = static_cast<size_t> (state.range (0));
    std::array<float, blockSize> in{};
    for (int i = 0; i < blockSize; ++i)
    {
        const auto wave = static_cast<float> (0.5 + 0.5 * std::sin (0.05 * i));
        in[static_cast<size_t> (i)] = which == 0   ? 0.01f * wave + 0.0015f
                                      : which == 1 ? 0.5f * wave + 0.6f
                                                   : 1.0f + 0.01f * wave;
    }
    const float exponent = exponents[which];
    timeChunks (state, in,
                [exponent] (const halvane::vecmath::VectorMath& maths, const float* x, float* y, int n)
                { maths.pow (x, exponent, y, n); });
}
} // namespace

BENCHMARK (vectorFloor)
    ->ArgsProduct ({{0, 1, 2}, {3, 2, 1, 0}})
    ->ArgNames ({"mode", "path"})
    ->Unit (benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK (tanhChunks)
    ->ArgsProduct ({{1, 4}, {3, 2, 1, 0}})
    ->ArgNames ({"scale", "path"})
    ->Unit (benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK (powChunks)
    ->ArgsProduct ({{0, 1, 2}, {3, 2, 1, 0}})
    ->ArgNames ({"exponent", "path"})
    ->Unit (benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK (processMode)
    ->ArgsProduct ({{0, 1, 2}, {3, 2, 1, 0}})
    ->ArgNames ({"mode", "path"})
    ->Unit (benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
