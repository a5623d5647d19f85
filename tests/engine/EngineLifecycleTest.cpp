#include "engine/HalvaneDSP.h"
#include "support/PedalSettings.h"
#include "support/TestSignal.h"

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

/** Steps a copy of a smoother after it was given a new target; returns the ramp's length. */
int rampLength (ParameterIntake::Smoother smoother, float newTarget)
{
    smoother.setTargetValue (newTarget);
    int steps = 0;
    while (smoother.isSmoothing())
    {
        smoother.getNextValue();
        ++steps;
    }
    return steps;
}

/** Runs the intake over a block of the given length, as the engine does. */
void runBlock (ParameterIntake& intake, int samples)
{
    intake.takeParameters();
    ParameterIntake::KnobChunk knobs;
    for (int start = 0; start < samples; start += ChunkLayout::chunkLength)
        intake.readChunk (std::min (ChunkLayout::chunkLength, samples - start), knobs);
}

TEST_P (EnginePrepare, SizesTheLineAndTheRampsForTheRate)
{
    const auto& expected = GetParam();
    DelayLine line;
    line.prepare (expected.sampleRate);
    EXPECT_EQ (line.length(), expected.delayLength);
    ASSERT_EQ (static_cast<int> (line.samples().size()), expected.delayLength);
    EXPECT_EQ (std::count (line.samples().begin(), line.samples().end(), 0.0f), expected.delayLength);
    EXPECT_EQ (line.writeIndex(), 0);

    ParameterIntake intake;
    intake.prepare (expected.sampleRate);
    for (int knob = 0; knob < ParameterIntake::numKnobs; ++knob)
        EXPECT_EQ (rampLength (intake.smoother (knob), 0.25f), expected.ramps[knob]) << "knob " << knob;
}

INSTANTIATE_TEST_SUITE_P (Rates, EnginePrepare,
                          ::testing::Values (PrepareCase{44100.0, 2048, {1764, 6615, 2205, 3528, 1323}},
                                             PrepareCase{48000.0, 2224, {1920, 7200, 2400, 3840, 1440}},
                                             PrepareCase{96000.0, 4384, {3840, 14400, 4800, 7680, 2880}},
                                             PrepareCase{192000.0, 8704, {7680, 28800, 9600, 15360, 5760}}));

TEST (EngineParameters, PrepareKeepsTheSlots)
{
    ParameterIntake intake;
    intake.setParameter (2, 0.8f);
    intake.prepare (48000.0);
    EXPECT_EQ (intake.slot (2), 0.8f);
    EXPECT_EQ (HalvaneDSP().getLatencySamples(), 0);
}

TEST (EngineParameters, IndicesOutsideTheSlotsAreIgnored)
{
    ParameterIntake intake;
    for (int index : {7, -1, 1000, -2147483647 - 1})
        intake.setParameter (index, 0.123f);
    for (int i = 0; i < ParameterIntake::numParameters; ++i)
        EXPECT_NE (intake.slot (i), 0.123f);

    intake.setParameter (6, 0.0f);
    EXPECT_EQ (intake.slot (6), 0.0f);
}

TEST (EngineParameters, FirstBlockAfterPrepareStartsAtTheSlotValues)
{
    ParameterIntake intake;
    intake.prepare (44100.0);
    const float expected[] = {0.9f, 0.1f, 0.7f, 0.3f, 0.2f};
    for (int knob = 0; knob < ParameterIntake::numKnobs; ++knob)
        intake.setParameter (knob, expected[knob]);

    runBlock (intake, 1);
    for (int knob = 0; knob < ParameterIntake::numKnobs; ++knob)
    {
        EXPECT_EQ (intake.smoother (knob).getCurrentValue(), expected[knob]);
        EXPECT_FALSE (intake.smoother (knob).isSmoothing());
    }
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
        PedalSettings().applyTo (engine);
        auto warmUp = TestSignal::make (2, 300, TestSignal::music (48000.0));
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

        auto next = TestSignal::make (
            2, 500, [music = TestSignal::music (48000.0)] (int c, int i) { return music (c, i + 300); });
        engine.process (next);
        return next;
    };

    const auto plain = run (false);
    const auto withEmpty = run (true);
    EXPECT_EQ (TestSignal::firstDifference (plain, withEmpty), -1);
}

TEST (EngineBlocks, ChannelsBeyondTheSecondPassUntouched)
{
    HalvaneDSP engine;
    engine.prepare (44100.0);
    PedalSettings().applyTo (engine);
    auto buffer = TestSignal::make (3, 512, TestSignal::music (44100.0));
    const auto input = buffer;
    engine.process (buffer);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (2, i), input.getSample (2, i)) << i;
    EXPECT_NE (TestSignal::firstDifference (buffer, input), -1) << "channels 0 and 1 are processed";
}

TEST (EngineBlocks, SilenceInGivesSilenceOutInEveryMode)
{
    for (float mode : {0.0f, 1.0f, 2.0f})
    {
        HalvaneDSP engine;
        engine.prepare (48000.0);
        PedalSettings{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, mode, 1.0f}.applyTo (engine);
        auto buffer = TestSignal::make (2, 4800, [] (int, int) { return 0.0f; });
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
    PedalSettings{0.7f, 0.3f, 0.6f, 0.8f, 0.9f, 2.0f, 1.0f}.applyTo (engine);
    auto first = TestSignal::make (2, 2000, TestSignal::music (48000.0));
    const auto input = first;
    engine.process (first);

    auto noise = TestSignal::make (2, 5000, TestSignal::noise (0.5f, 3));
    engine.process (noise);

    engine.prepare (48000.0);
    auto again = input;
    engine.process (again);
    EXPECT_EQ (TestSignal::firstDifference (first, again), -1);
}
} // namespace

namespace
{
// The stages unroll their voice loops for 2, 4 and 6 voices only; any other count must stop,
// never run as one of those.
TEST (EngineVoiceCountsDeathTest, OtherThanTwoFourOrSixStopTheProgram)
{
    for (int count : {0, 1, 3, 5, 7})
        EXPECT_DEATH (ChunkLayout::withVoiceCount (count, [] (auto) {}), "") << count;

    int seen = 0;
    ChunkLayout::withVoiceCount (4, [&seen] (auto voices)
                                 { seen = static_cast<int> (decltype (voices)::value); });
    EXPECT_EQ (seen, 4);
}
} // namespace
