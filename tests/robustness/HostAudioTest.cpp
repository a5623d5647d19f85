#include "ProcessorFixture.h"
#include "definition/HalvaneDefinition.h"
#include "support/BitIdentical.h"
#include "support/BlockRunner.h"
#include "support/SubnormalsKept.h"
#include "support/TestSignal.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
constexpr double announcedRate = 48000.0;
constexpr int announcedBlock = 512;

// Settings away from every default, so each stage of the engine takes part.
PedalSettings settingsInMode (float mode)
{
    return {0.7f, 0.62f, 0.8f, 1.0f, 0.6f, mode, 1.0f};
}

juce::AudioBuffer<float> playThroughNewProcessor (const PedalSettings& settings, double rate,
                                                  const juce::AudioBuffer<float>& input,
                                                  const std::vector<int>& blockSizes)
{
    PedalPluginProcessor processor{makeDefinition()};
    settings.applyTo (processor);
    processor.prepareToPlay (rate, announcedBlock);
    auto audio = input;
    BlockRunner::play (processor, audio, blockSizes);
    return audio;
}

std::vector<int> randomBlockSizes (unsigned int seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> size (0, 2 * announcedBlock);
    std::vector<int> sizes{1};
    for (int i = 0; i < 200; ++i)
        sizes.push_back (size (random));
    return sizes;
}
} // namespace

// --- Blocks of any length the host may send --------------------------------------------------

struct BlockSplit
{
    std::string name;
    std::vector<int> sizes;
};

static void PrintTo (const BlockSplit& value, std::ostream* stream)
{
    *stream << value.name;
}

class BlockLengths : public ::testing::TestWithParam<std::tuple<int, BlockSplit>>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
};

TEST_P (BlockLengths, GiveTheSameOutputAsTheAnnouncedBlockSize)
{
    const auto [mode, split] = GetParam();
    const auto settings = settingsInMode (static_cast<float> (mode));
    const auto input = TestSignal::make (2, 24000, TestSignal::music (announcedRate));

    const auto reference = playThroughNewProcessor (settings, announcedRate, input, {announcedBlock});
    const auto cut = playThroughNewProcessor (settings, announcedRate, input, split.sizes);

    ASSERT_TRUE (TestSignal::allFinite (reference));
    EXPECT_TRUE (bitIdentical (cut, reference));
    EXPECT_FALSE (bitIdentical (reference, input)) << "the pedal did not process at all";
}

INSTANTIATE_TEST_SUITE_P (
    EveryMode, BlockLengths,
    ::testing::Combine (::testing::Values (0, 1, 2),
                        ::testing::Values (BlockSplit{"OneSample", {1}},
                                           BlockSplit{"EmptyBlocksBetween", {0, 1, 0, 0, 7}},
                                           BlockSplit{"TwiceAnnounced", {2 * announcedBlock}},
                                           BlockSplit{"Uneven", {513, 3, 0, 1024, 1, 64, 999}},
                                           BlockSplit{"Random", randomBlockSizes (7)})),
    [] (const auto& testCase)
    { return "Mode" + std::to_string (std::get<0> (testCase.param)) + std::get<1> (testCase.param).name; });

// --- A new sample rate in the middle of a stream ----------------------------------------------

class RatesMidStream : public ProcessorFixture
{
};

TEST_F (RatesMidStream, EachPrepareStartsCleanAndStaysFinite)
{
    const auto settings = settingsInMode (2.0f);
    settings.applyTo (processor);
    processor.prepareToPlay (44100.0, announcedBlock);
    auto warmUp = TestSignal::make (2, 20000, TestSignal::music (44100.0));
    BlockRunner::play (processor, warmUp, {announcedBlock});

    for (const double rate : {48000.0, 96000.0, 192000.0, 44100.0, 192000.0, 48000.0})
    {
        SCOPED_TRACE (rate);
        processor.prepareToPlay (rate, announcedBlock);
        const auto input = TestSignal::make (2, static_cast<int> (rate / 4), TestSignal::music (rate));
        auto audio = input;
        BlockRunner::play (processor, audio, {announcedBlock});

        EXPECT_TRUE (TestSignal::allFinite (audio));
        EXPECT_TRUE (bitIdentical (audio, playThroughNewProcessor (settings, rate, input, {announcedBlock})))
            << "output after prepareToPlay differs from a newly made instance's";
    }
}

// --- Full scale and beyond --------------------------------------------------------------------

// However loud the input, the wet signal cannot pass the magnetic core's saturation. The core puts
// out its magnetisation, Ms L (H / a) with |L| < 1, scaled so that small fields pass at unity:
// L (z) ~ z / 3 and H = 1000 x field, so the scale times Ms is 3 a / 1000, which is also the
// ceiling. Flux sets the softness a = 1000 (2.5 (1 - flux)^2 + 0.12): 7.86 at Flux 0, 0.36 at
// Flux 1. The tone low-pass after the core averages its input, so it cannot rise above it, and the
// mix scales the wet signal by sin (mix x pi / 2) and adds the input scaled by cos (mix x pi / 2).
float coreCeiling (float flux)
{
    const float softness = 1000.0f * (2.5f * (1.0f - flux) * (1.0f - flux) + 0.12f);
    return 3.0f * softness / 1000.0f;
}

float loudOutputBound (float flux, float mix, float inputPeak)
{
    const float angle = mix * juce::MathConstants<float>::halfPi;
    const float dry = std::abs (std::cos (angle)) * inputPeak;
    const float wet = std::sin (angle) * coreCeiling (flux);
    // Room for the float arithmetic's rounding only: far below the wet ceiling.
    return dry + wet + 1.0e-6f * inputPeak + 1.0e-4f * wet;
}

struct LoudInput
{
    std::string name;
    TestSignal::Generator generator;
    float peak;
};

static void PrintTo (const LoudInput& value, std::ostream* stream)
{
    *stream << value.name;
}

class LoudInputs : public ::testing::TestWithParam<std::tuple<int, float, float, LoudInput>>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
};

TEST_P (LoudInputs, KeepTheOutputFiniteAndBounded)
{
    const auto [mode, flux, mix, loud] = GetParam();
    const PedalSettings settings{1.0f, 1.0f, flux, 1.0f, mix, static_cast<float> (mode), 1.0f};
    const auto input = TestSignal::make (2, 48000, loud.generator);

    const auto output = playThroughNewProcessor (settings, announcedRate, input, {announcedBlock});

    ASSERT_TRUE (TestSignal::allFinite (output));
    EXPECT_LE (TestSignal::peak (output), loudOutputBound (flux, mix, loud.peak));
}

INSTANTIATE_TEST_SUITE_P (
    EveryModeAndExtreme, LoudInputs,
    ::testing::Combine (
        ::testing::Values (0, 1, 2), ::testing::Values (0.0f, 1.0f), ::testing::Values (0.5f, 1.0f),
        ::testing::Values (
            LoudInput{"SquareAt1000", TestSignal::square (announcedRate, 110.0, 1000.0f), 1000.0f},
            LoudInput{"NoiseAt1000", TestSignal::noise (1000.0f, 3), 1000.0f},
            LoudInput{"FullScaleSquare50Hz", TestSignal::square (announcedRate, 50.0, 1.0f), 1.0f},
            LoudInput{"FullScaleSquare3kHz", TestSignal::square (announcedRate, 3000.0, 1.0f), 1.0f},
            LoudInput{"FullScaleNyquist", TestSignal::square (announcedRate, 24000.0, 1.0f), 1.0f})),
    [] (const auto& testCase)
    {
        const int mode = std::get<0> (testCase.param);
        const int flux = static_cast<int> (std::get<1> (testCase.param));
        const int mixPercent = static_cast<int> (std::get<2> (testCase.param) * 100);
        return "Mode" + std::to_string (mode) + "Flux" + std::to_string (flux) + "Mix" +
               std::to_string (mixPercent) + std::get<3> (testCase.param).name;
    });

// --- A non-finite sample from upstream ---------------------------------------------------------

struct NonFiniteSample
{
    std::string name;
    float value;
};

static void PrintTo (const NonFiniteSample& value, std::ostream* stream)
{
    *stream << value.name;
}

class NonFiniteSamples : public ::testing::TestWithParam<std::tuple<int, NonFiniteSample>>
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
};

// A bad sample on the left channel makes the engine's mono input non-finite. The engine lets it
// in as silence: the same as a pair of samples that cancel, which is the reference here. Only
// the bad sample's own dry copy on the left may differ.
TEST_P (NonFiniteSamples, EnterAsSilenceAndLeaveTheOutputFiniteAtOnce)
{
    const auto [mode, bad] = GetParam();
    const auto settings = settingsInMode (static_cast<float> (mode));
    constexpr int badAt = 10000;
    const auto input = TestSignal::make (2, 24000, TestSignal::music (announcedRate));

    auto poisoned = input;
    poisoned.setSample (0, badAt, bad.value);
    auto cancelling = input;
    cancelling.setSample (0, badAt, -input.getSample (1, badAt));

    const auto output = playThroughNewProcessor (settings, announcedRate, poisoned, {announcedBlock});
    auto expected = playThroughNewProcessor (settings, announcedRate, cancelling, {announcedBlock});

    EXPECT_FALSE (std::isfinite (output.getSample (0, badAt))) << "the dry path hands the bad sample on";
    expected.setSample (0, badAt, output.getSample (0, badAt));
    EXPECT_TRUE (bitIdentical (output, expected));
}

INSTANTIATE_TEST_SUITE_P (
    EveryMode, NonFiniteSamples,
    ::testing::Combine (
        ::testing::Values (0, 1, 2),
        ::testing::Values (NonFiniteSample{"NaN", std::numeric_limits<float>::quiet_NaN()},
                           NonFiniteSample{"PlusInfinity", std::numeric_limits<float>::infinity()},
                           NonFiniteSample{"MinusInfinity", -std::numeric_limits<float>::infinity()})),
    [] (const auto& testCase)
    { return "Mode" + std::to_string (std::get<0> (testCase.param)) + std::get<1> (testCase.param).name; });

TEST (NonFiniteMonoInput, EntersAsSilence)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    constexpr int badAt = 5000;
    const auto play = [] (const juce::AudioBuffer<float>& input)
    {
        PedalPluginProcessor processor{makeDefinition()};
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        EXPECT_TRUE (processor.setBusesLayout (mono));
        settingsInMode (2.0f).applyTo (processor);
        processor.prepareToPlay (announcedRate, announcedBlock);
        auto audio = input;
        BlockRunner::play (processor, audio, {announcedBlock});
        return audio;
    };

    auto input = TestSignal::make (1, 24000, TestSignal::music (announcedRate));
    input.setSample (0, badAt, std::numeric_limits<float>::quiet_NaN());
    auto output = play (input);
    input.setSample (0, badAt, 0.0f);
    auto expected = play (input);

    EXPECT_TRUE (std::isnan (output.getSample (0, badAt)));
    output.setSample (0, badAt, expected.getSample (0, badAt));
    EXPECT_TRUE (bitIdentical (output, expected));
}

// --- Decay into silence -----------------------------------------------------------------------

// The engine's decaying recurrences (the cores' tone low-passes, the followers, the feedback in
// the line) would come to rest on subnormal floats, the slowest the processor computes: run
// alone with flush-to-zero off, they leave over 700,000 subnormal samples in these 8 s. The
// processor flushes them itself in processBlock; the thread here keeps subnormals, so that only
// that flushing can keep them out of the output.
TEST (DecayIntoSilence, GivesNoSubnormalOutputInAnyMode)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const SubnormalsKept subnormalsKept;
    ASSERT_FALSE (SubnormalsKept::flushingNow());
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE (mode);
        const PedalSettings longTail{0.5f, 0.3f, 1.0f, 1.0f, 1.0f, static_cast<float> (mode), 1.0f};
        const int tone = static_cast<int> (announcedRate / 2);
        const int silence = static_cast<int> (announcedRate * 8);
        const auto input = TestSignal::make (2, tone + silence,
                                             [music = TestSignal::music (announcedRate)] (int channel, int i)
                                             { return i < tone ? music (channel, i) : 0.0f; });

        const auto output = playThroughNewProcessor (longTail, announcedRate, input, {announcedBlock});

        int subnormals = 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < output.getNumSamples(); ++i)
                subnormals += std::fpclassify (output.getSample (channel, i)) == FP_SUBNORMAL ? 1 : 0;
        EXPECT_EQ (subnormals, 0);
        EXPECT_LT (std::abs (output.getSample (0, output.getNumSamples() - 1)), 1.0e-6f)
            << "the tail did not decay";
    }
}
