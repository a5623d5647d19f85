#include "engine/HalvaneDSP.h"
#include "support/BitIdentical.h"
#include "support/PedalSettings.h"
#include "support/TestSignal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using halvane::vecmath::VectorMath;

namespace
{
struct Knobs
{
    float field, current, flux, induction, mix;
};

struct Move
{
    int frames;
    float gain; // of the test signal: silence keeps the core on its series, loud drives its tanh
    Knobs knobs;
};

PedalSettings settingsOf (const Knobs& knobs, int mode)
{
    return PedalSettings{}
        .with ("field", knobs.field)
        .with ("current", knobs.current)
        .with ("flux", knobs.flux)
        .with ("induction", knobs.induction)
        .with ("mix", knobs.mix)
        .with ("mode", static_cast<float> (mode));
}

// Every knob moves from block to block, Induction through the point where the outer voices fall
// silent; block lengths leave chunk tails of every kind.
const Move moves[] = {
    {300, 0.0f, {0.5f, 0.5f, 0.5f, 1.0f, 0.5f}},  {512, 1.0f, {0.9f, 0.2f, 0.8f, 0.2f, 1.0f}},
    {333, 4.0f, {0.1f, 1.0f, 0.1f, 0.7f, 0.7f}},  {97, 4.0f, {1.0f, 0.0f, 1.0f, 0.0f, 0.9f}},
    {1024, 0.3f, {0.6f, 0.7f, 0.4f, 1.0f, 0.6f}}, {61, 8.0f, {0.3f, 0.4f, 0.95f, 0.45f, 1.0f}},
    {700, 1.0f, {0.8f, 0.9f, 0.0f, 0.8f, 0.8f}},
};

// Each round of moves runs under 0.07 s of sound; the rounds give the vector functions a few
// hundred thousand arguments per mode.
constexpr int rounds = 12;

juce::AudioBuffer<float> renderMoves (int mode, std::optional<VectorMath::Path> path)
{
    constexpr double sampleRate = 48000.0;
    HalvaneDSP engine;
    if (path.has_value())
        engine.forceMathsPath (*path);
    engine.prepare (sampleRate);
    if (path.has_value())
    {
        EXPECT_EQ (engine.mathsPath(), *path);
    }

    int total = 0;
    for (const auto& move : moves)
        total += move.frames;
    juce::AudioBuffer<float> out (2, total * rounds);

    const auto music = TestSignal::music (sampleRate);
    int start = 0;
    for (int round = 0; round < rounds; ++round)
        for (const auto& move : moves)
        {
            settingsOf (move.knobs, mode).applyTo (engine);
            auto block = TestSignal::make (2, move.frames,
                                           [&] (int c, int i) { return move.gain * music (c, start + i); });
            engine.process (block);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, move.frames);
            start += move.frames;
        }
    return out;
}

class MathsPath : public ::testing::TestWithParam<int>
{
};

// Every path of the float functions the processor runs, from one value at a time to eight lanes,
// must give the same sound, and the engine must pick the widest.
TEST_P (MathsPath, EveryPathSoundsTheSame)
{
    const int mode = GetParam();
    HalvaneDSP probe;
    probe.prepare (48000.0);
#if defined(__x86_64__) || defined(_M_X64)
    const auto widest =
        VectorMath::processorRuns (VectorMath::Path::avx2) ? VectorMath::Path::avx2 : VectorMath::Path::sse2;
    EXPECT_EQ (probe.mathsPath(), widest);
#elif defined(HALVANE_VECMATH_NEON)
    EXPECT_EQ (probe.mathsPath(), VectorMath::Path::neon);
#endif
    const auto chosen = renderMoves (mode, std::nullopt);
    EXPECT_GT (chosen.getMagnitude (0, chosen.getNumSamples()), 0.1f);
    for (const auto path :
         {VectorMath::Path::scalar, VectorMath::Path::sse2, VectorMath::Path::avx2, VectorMath::Path::neon})
        if (VectorMath::processorRuns (path))
        {
            EXPECT_TRUE (bitIdentical (chosen, renderMoves (mode, path)))
                << "path " << static_cast<int> (path);
        }
}

std::string modeName (const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = {"Coil", "Dynamo", "Generator"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (Modes, MathsPath, ::testing::Values (0, 1, 2), modeName);

// Where the float functions take eight lanes, the stages step the voices side by side in vector
// lanes too; on the other paths one float per voice. Induction rests at a value with two, four or
// six voices sounding, then at full, and back (the outer voices fall silent, keep their states,
// and sound again): both give the same samples.
struct SoundingVoices
{
    const char* name;
    int mode;
    float induction;
    int sounding;
};

const SoundingVoices soundingVoices[] = {
    {"CoilInductionLow", 0, 0.0f, 2},
    {"CoilInductionHigh", 0, 1.0f, 2},
    {"DynamoTwoVoices", 1, 0.0f, 2},
    {"DynamoFourVoices", 1, 0.7f, 4},
    {"GeneratorTwoVoices", 2, 0.0f, 2},
    {"GeneratorFourVoices", 2, 0.2f, 4},
    {"GeneratorSixVoicesHalfOuter", 2, 0.5f, 6},
    {"GeneratorSixVoices", 2, 1.0f, 6},
};

void PrintTo (const SoundingVoices& row, std::ostream* os)
{
    *os << row.name;
}

juce::AudioBuffer<float> renderResting (const SoundingVoices& row, VectorMath::Path path)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockLength = 480;
    constexpr int blocks = 100;
    constexpr int blocksPerRest = 25; // 0.25 s, longer than Induction's ramp
    HalvaneDSP engine;
    engine.forceMathsPath (path);
    engine.prepare (sampleRate);

    const auto music = TestSignal::music (sampleRate);
    juce::AudioBuffer<float> out (2, blockLength * blocks);
    for (int b = 0; b < blocks; ++b)
    {
        const float induction = (b / blocksPerRest) % 2 == 0 ? row.induction : 1.0f;
        settingsOf ({0.7f, 0.6f, 0.6f, induction, 1.0f}, row.mode).applyTo (engine);
        auto block = TestSignal::make (2, blockLength,
                                       [&] (int c, int i) { return 2.0f * music (c, b * blockLength + i); });
        engine.process (block);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockLength, block, c, 0, blockLength);
    }
    return out;
}

class VoiceLanes : public ::testing::TestWithParam<SoundingVoices>
{
};

TEST_P (VoiceLanes, SoundTheSameAsOneFloatPerVoice)
{
    const auto& row = GetParam();
    const auto& voicing = HalvaneDSP::modeVoicings[static_cast<size_t> (row.mode)];
    const float halfVoiceCount = static_cast<float> (voicing.voiceCount) * 0.5f;
    int sounding = 0;
    for (int v = 0; v < voicing.voiceCount; ++v)
        sounding += ModulationModel::voiceWeight (v, halfVoiceCount, row.induction) > 0.0f ? 1 : 0;
    ASSERT_EQ (sounding, row.sounding);

    if (!VectorMath::processorRuns (VectorMath::Path::avx2))
        GTEST_SKIP() << "the processor has no AVX2";

    const auto inLanes = renderResting (row, VectorMath::Path::avx2);
    EXPECT_GT (inLanes.getMagnitude (0, inLanes.getNumSamples()), 0.1f);
    EXPECT_TRUE (bitIdentical (inLanes, renderResting (row, VectorMath::Path::scalar)));
    EXPECT_TRUE (bitIdentical (inLanes, renderResting (row, VectorMath::Path::sse2)));
}

std::string rowName (const ::testing::TestParamInfo<SoundingVoices>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P (RestingInduction, VoiceLanes, ::testing::ValuesIn (soundingVoices), rowName);
} // namespace
