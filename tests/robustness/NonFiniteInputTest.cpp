#include "TestSignal.h"
#include "UnmendedEngine.h"
#include "engine/HalvaneDSP.h"

#include "support/BitIdentical.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

// The engine lets a non-finite input sample into its line as 0. These tests compare it with a
// copy of the same source built without that one guard, to show the guard changes nothing for
// finite audio and is what keeps the output alive after a bad sample.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct KnobMove
{
    int atBlock;
    int index;
    float value;
};

// Every knob and the mode move during the run, so ramps and mode changes are compared too.
const KnobMove moves[] = {{0, 0, 0.3f},  {0, 1, 0.8f},  {0, 2, 0.9f},  {0, 3, 0.2f},  {0, 4, 0.7f},
                          {0, 5, 0.0f},  {20, 0, 1.0f}, {30, 5, 1.0f}, {45, 3, 1.0f}, {60, 2, 0.0f},
                          {70, 5, 2.0f}, {85, 1, 0.1f}, {95, 4, 1.0f}, {110, 0, 0.0f}};

void run (PedalDSP& engine, juce::AudioBuffer<float>& audio)
{
    engine.prepare (rate);
    float slots[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f};
    juce::ScopedNoDenormals noDenormals;
    for (int block = 0, start = 0; start < audio.getNumSamples(); ++block, start += blockSize)
    {
        for (const auto& move : moves)
            if (move.atBlock == block)
                slots[move.index] = move.value;
        for (int index = 0; index < 7; ++index)
            engine.setParameter (index, slots[index]);

        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       std::min (blockSize, audio.getNumSamples() - start));
        engine.process (view);
    }
}

juce::AudioBuffer<float> runMended (const juce::AudioBuffer<float>& input)
{
    HalvaneDSP engine;
    auto audio = input;
    run (engine, audio);
    return audio;
}

juce::AudioBuffer<float> runUnmended (const juce::AudioBuffer<float>& input)
{
    auto engine = makeUnmendedEngine();
    auto audio = input;
    run (*engine, audio);
    return audio;
}

bool allNonFinite (const juce::AudioBuffer<float>& buffer, int from)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = from; i < buffer.getNumSamples(); ++i)
            if (std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

juce::AudioBuffer<float> withBadSample (juce::AudioBuffer<float> audio, int at, float value)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        audio.setSample (channel, at, value);
    return audio;
}
} // namespace

TEST (NonFiniteInputGuard, CopyWithoutItIsBuilt)
{
    EXPECT_TRUE (unmendedEngineDiffersFromTheEngine())
        << "the guard's line was not found in the engine source; update the pattern in "
           "tests/robustness/CMakeLists.txt";
}

struct FiniteInput
{
    std::string name;
    int channels;
    TestSignal::Generator generator;
};

void PrintTo (const FiniteInput& value, std::ostream* stream)
{
    *stream << value.name;
}

class FiniteInputWithAndWithoutGuard : public ::testing::TestWithParam<FiniteInput>
{
};

TEST_P (FiniteInputWithAndWithoutGuard, GivesBitIdenticalOutput)
{
    const auto input = TestSignal::make (GetParam().channels, 40000, GetParam().generator);
    const auto mended = runMended (input);
    ASSERT_TRUE (TestSignal::allFinite (mended));
    EXPECT_TRUE (bitIdentical (mended, runUnmended (input)));
}

INSTANTIATE_TEST_SUITE_P (Signals, FiniteInputWithAndWithoutGuard,
                          ::testing::Values (FiniteInput{"StereoMusic", 2, TestSignal::music (rate)},
                                             FiniteInput{"MonoMusic", 1, TestSignal::music (rate)},
                                             FiniteInput{"LoudNoise", 2, TestSignal::noise (1000.0f, 11)},
                                             FiniteInput{
                                                 "BurstOfLargestFloats", 2,
                                                 [music = TestSignal::music (rate)] (int channel, int i)
                                                 {
                                                     // Both channels alike, so their sum overflows; the music
                                                     // after the burst shows what the burst left in the line.
                                                     const float big = std::numeric_limits<float>::max();
                                                     if (i >= 300)
                                                         return music (channel, i);
                                                     return (i / 100) % 2 == 0 ? big : -big;
                                                 }},
                                             FiniteInput{"Silence", 2, [] (int, int) { return 0.0f; }}),
                          [] (const auto& testCase) { return testCase.param.name; });

struct BadSample
{
    std::string name;
    float value;
};

void PrintTo (const BadSample& value, std::ostream* stream)
{
    *stream << value.name;
}

class BadInputSample : public ::testing::TestWithParam<BadSample>
{
};

TEST_P (BadInputSample, EntersAsSilenceAndTheOutputIsFiniteAgainAtOnce)
{
    constexpr int badAt = 3000;
    const auto input = TestSignal::make (2, 20000, TestSignal::music (rate));

    const auto mended = runMended (withBadSample (input, badAt, GetParam().value));
    auto expected = runMended (withBadSample (input, badAt, 0.0f));

    // Only the bad sample's own dry copy may differ from a zero in its place.
    for (int channel = 0; channel < 2; ++channel)
        expected.setSample (channel, badAt, mended.getSample (channel, badAt));
    EXPECT_TRUE (bitIdentical (mended, expected)) << "the bad sample must enter the line as 0";
    EXPECT_TRUE (TestSignal::allFinite (withBadSample (mended, badAt, 0.0f)));
}

TEST (UnguardedEngine, IsSilencedForGoodByOneNaN)
{
    constexpr int badAt = 3000;
    const auto input = TestSignal::make (2, 20000, TestSignal::music (rate));
    const auto poisoned = withBadSample (input, badAt, std::numeric_limits<float>::quiet_NaN());

    EXPECT_TRUE (allNonFinite (runUnmended (poisoned), badAt + 2000)) << "the fault the guard mends";
}

INSTANTIATE_TEST_SUITE_P (
    Values, BadInputSample,
    ::testing::Values (BadSample{"NaN", std::numeric_limits<float>::quiet_NaN()},
                       BadSample{"PlusInfinity", std::numeric_limits<float>::infinity()},
                       BadSample{"MinusInfinity", -std::numeric_limits<float>::infinity()}),
    [] (const auto& testCase) { return testCase.param.name; });
