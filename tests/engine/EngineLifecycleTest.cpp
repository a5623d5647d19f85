#include "EngineFixture.h"
#include "HalvaneDSPProbe.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct PrepareCase
{
    double sampleRate;
    int delayLength;
    int ramps[5]; // field, current, flux, induction, mix
};

class EnginePrepare : public ::testing::TestWithParam<PrepareCase>
{
};

TEST_P (EnginePrepare, SizesTheLineAndTheRampsForTheRate)
{
    const auto& expected = GetParam();
    HalvaneDSP engine;
    HalvaneDSPProbe probe (engine);
    engine.prepare (expected.sampleRate);

    EXPECT_EQ (probe.delayLength(), expected.delayLength);
    ASSERT_EQ (static_cast<int> (probe.delayLine().size()), expected.delayLength);
    EXPECT_TRUE (
        std::all_of (probe.delayLine().begin(), probe.delayLine().end(), [] (float s) { return s == 0.0f; }));
    EXPECT_EQ (probe.writeIndex(), 0);

    for (int knob = 0; knob < 5; ++knob)
        EXPECT_EQ (HalvaneDSPProbe::rampLength (probe.smoother (knob), 0.25f), expected.ramps[knob])
            << "knob " << knob;
}

INSTANTIATE_TEST_SUITE_P (Rates, EnginePrepare,
                          ::testing::Values (PrepareCase{44100.0, 2048, {1764, 6615, 2205, 3528, 1323}},
                                             PrepareCase{48000.0, 2224, {1920, 7200, 2400, 3840, 1440}},
                                             PrepareCase{96000.0, 4384, {3840, 14400, 4800, 7680, 2880}},
                                             PrepareCase{192000.0, 8704, {7680, 28800, 9600, 15360, 5760}}));

TEST (EngineParameters, ConstructedSlotsHoldTheDefaultsAndPrepareKeepsThem)
{
    HalvaneDSP engine;
    HalvaneDSPProbe probe (engine);
    const float defaults[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (probe.parameterSlot (i), defaults[i]);

    engine.setParameter (2, 0.8f);
    engine.prepare (48000.0);
    EXPECT_EQ (probe.parameterSlot (2), 0.8f);
    EXPECT_EQ (engine.getLatencySamples(), 0);
}

TEST (EngineParameters, IndicesOutsideTheSlotsAreIgnored)
{
    HalvaneDSP engine;
    HalvaneDSPProbe probe (engine);
    for (int index : {7, -1, 1000, -2147483647 - 1})
        engine.setParameter (index, 0.123f);
    for (int i = 0; i < 7; ++i)
        EXPECT_NE (probe.parameterSlot (i), 0.123f);

    engine.setParameter (6, 0.0f);
    EXPECT_EQ (probe.parameterSlot (6), 0.0f);
}

TEST (EngineParameters, FirstBlockAfterPrepareStartsAtTheSlotValues)
{
    HalvaneDSP engine;
    HalvaneDSPProbe probe (engine);
    engine.prepare (44100.0);
    applySettings (engine, {0.9f, 0.1f, 0.7f, 0.3f, 0.2f, 1.0f});

    auto buffer = makeBuffer (2, 1, [] (int, int) { return 0.1f; });
    engine.process (buffer);

    const float expected[] = {0.9f, 0.1f, 0.7f, 0.3f, 0.2f};
    for (int knob = 0; knob < 5; ++knob)
    {
        EXPECT_EQ (probe.smoother (knob).getCurrentValue(), expected[knob]);
        EXPECT_FALSE (probe.smoother (knob).isSmoothing());
    }
}

TEST (EngineParameters, FieldRampReachesItsTargetExactlyOnSample1764At44k1)
{
    HalvaneDSP engine;
    HalvaneDSPProbe probe (engine);
    engine.prepare (44100.0);
    auto block = makeBuffer (2, 16, [] (int, int) { return 0.0f; });
    engine.process (block); // settles the default 0.5

    engine.setParameter (0, 1.0f);
    auto first = makeBuffer (2, 1, [] (int, int) { return 0.0f; });
    engine.process (first);
    EXPECT_NEAR (probe.smoother (0).getCurrentValue(), 0.5f + 0.5f / 1764.0f, 1e-6f);

    auto rest = makeBuffer (2, 1762, [] (int, int) { return 0.0f; });
    engine.process (rest);
    EXPECT_LT (probe.smoother (0).getCurrentValue(), 1.0f) << "sample 1763";

    auto last = makeBuffer (2, 1, [] (int, int) { return 0.0f; });
    engine.process (last);
    EXPECT_EQ (probe.smoother (0).getCurrentValue(), 1.0f) << "sample 1764";
}

TEST (EngineParameters, ModeSlotSelectsTheNearestModeHalvesToEven)
{
    const std::pair<float, int> cases[] = {{0.0f, 0}, {1.4f, 1}, {2.5f, 2}, {-3.0f, 0}, {7.0f, 2},
                                           {0.5f, 0}, {1.5f, 2}, {1.0f, 1}, {2.0f, 2}};
    for (const auto& [slot, mode] : cases)
        EXPECT_EQ (HalvaneDSP::selectMode (slot), mode) << slot;
}

// A block with no samples or no channels changes nothing; a knob change delivered with it
// acts from the next non-empty block, exactly as if it had come with that block.
TEST (EngineBlocks, EmptyBlocksChangeNothing)
{
    auto run = [] (bool withEmptyBlocks)
    {
        HalvaneDSP engine;
        engine.prepare (48000.0);
        applySettings (engine, {});
        auto warmUp = makeBuffer (2, 300, [] (int c, int i) { return testSignal (c, i, 48000.0); });
        engine.process (warmUp);

        engine.setParameter (0, 0.9f);
        engine.setParameter (5, 2.0f);
        if (withEmptyBlocks)
        {
            juce::AudioBuffer<float> noSamples (2, 0);
            juce::AudioBuffer<float> noChannels (0, 64);
            engine.process (noSamples);
            engine.process (noChannels);
        }

        auto next = makeBuffer (2, 500, [] (int c, int i) { return testSignal (c, i + 300, 48000.0); });
        engine.process (next);
        return next;
    };

    const auto plain = run (false);
    const auto withEmpty = run (true);
    EXPECT_EQ (firstDifference (plain, withEmpty), -1);
}

TEST (EngineBlocks, ChannelsBeyondTheSecondPassUntouched)
{
    HalvaneDSP engine;
    engine.prepare (44100.0);
    applySettings (engine, {});
    auto buffer = makeBuffer (3, 512, [] (int c, int i) { return testSignal (c, i, 44100.0); });
    const auto input = buffer;
    engine.process (buffer);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (2, i), input.getSample (2, i)) << i;
    EXPECT_NE (firstDifference (buffer, input), -1) << "channels 0 and 1 are processed";
}

TEST (EngineBlocks, SilenceInGivesSilenceOutInEveryMode)
{
    for (float mode : {0.0f, 1.0f, 2.0f})
    {
        HalvaneDSP engine;
        engine.prepare (48000.0);
        applySettings (engine, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, mode});
        auto buffer = makeBuffer (2, 4800, [] (int, int) { return 0.0f; });
        engine.process (buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "mode " << mode << " sample " << i;
    }
}

TEST (EngineBlocks, PrepareClearsTheSoundButKeepsTheSettings)
{
    HalvaneDSP engine;
    engine.prepare (48000.0);
    applySettings (engine, {0.7f, 0.3f, 0.6f, 0.8f, 0.9f, 2.0f});
    auto first = makeBuffer (2, 2000, [] (int c, int i) { return testSignal (c, i, 48000.0); });
    const auto input = first;
    engine.process (first);

    auto noise = makeBuffer (2, 5000, [] (int c, int i) { return testSignal (c + 3, i, 48000.0); });
    engine.process (noise);

    engine.prepare (48000.0);
    auto again = input;
    engine.process (again);
    EXPECT_EQ (firstDifference (first, again), -1);
}
} // namespace
