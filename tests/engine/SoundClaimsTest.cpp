#include "engine/HalvaneDSP.h"
#include "support/PedalSettings.h"
#include "support/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

// What the README promises of each mode's sound, checked with tolerances against values worked
// out here from the model's own equations: the sound stays guarded on a C library whose float
// functions round their last bits differently, where the golden renders cannot follow.

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.141592653589793;

/** The engine at the pedal's default knobs in one mode, with some knobs set otherwise. */
HalvaneDSP makeEngine (const PedalSettings& settings)
{
    HalvaneDSP engine;
    engine.prepare (fs);
    settings.applyTo (engine);
    return engine;
}

/** Runs a stereo sine through the engine in 512-frame blocks; returns the left channel after
    settleSeconds. */
std::vector<float> renderSine (HalvaneDSP& engine, double hz, float peak, double settleSeconds, int frames)
{
    const int settle = static_cast<int> (settleSeconds * fs);
    std::vector<float> out;
    juce::AudioBuffer<float> block (2, 512);
    for (int start = 0; start < settle + frames; start += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto sample = static_cast<float> (peak * std::sin (2.0 * pi * hz * (start + i) / fs));
            block.setSample (0, i, sample);
            block.setSample (1, i, sample);
        }
        engine.process (block);
        for (int i = 0; i < 512; ++i)
            if (start + i >= settle && static_cast<int> (out.size()) < frames)
                out.push_back (block.getSample (0, i));
    }
    return out;
}

/** The power of a signal within +-bandHz of a frequency, under a Hann window. */
double bandPower (const std::vector<float>& x, double hz, double bandHz)
{
    const auto n = x.size();
    double power = 0.0;
    const double binHz = fs / static_cast<double> (n);
    for (double f = std::round ((hz - bandHz) / binHz) * binHz; f <= hz + bandHz; f += binHz)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < n; ++i)
        {
            const double window =
                0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (n));
            sum += window * x[i] * std::polar (1.0, -2.0 * pi * f * static_cast<double> (i) / fs);
        }
        power += std::norm (sum);
    }
    return power;
}

double decibels (double powerRatio)
{
    return 10.0 * std::log10 (powerRatio);
}

/** |H| of the one-pole low-pass y += (x - y)(1 - a), a = exp(-2 pi corner / fs), at hz. */
double onePoleGain (double cornerHz, double hz)
{
    const double a = std::exp (-2.0 * pi * cornerHz / fs);
    return std::abs ((1.0 - a) / (1.0 - a * std::polar (1.0, -2.0 * pi * hz / fs)));
}

// A sine at -12 dBFS through Coil, fully wet. Its third harmonic comes from the three odd
// curves on the way, each with its cubic term: the input's tanh (y ~ x - x^3 / 3, a third
// harmonic of A^2 / 12 of the fundamental), the core's Langevin function (3 L (z) ~ z - z^3 / 15,
// Z^2 / 60 at drive Z = 1000 x / 745 at Flux 0.5) and the compander's gain ripple, which the
// 8 ms envelopes keep below -60 dB. The first two add in phase. The input's harmonic then passes
// the voices' bucket-brigade pair (8960 Hz, deepened to the power 4/3 by the expander) and the
// core's tone low-pass (5500 Hz), the core's only the latter, each relative to the fundamental's
// loss. The chorus spreads each harmonic over a band (the third three times as wide), so the
// bands' powers are compared, not their peaks; and the feedback (Flux x 0.22) makes a comb whose
// teeth the voice's sweeping delay moves across both harmonics, so the powers are summed over
// windows spanning more than two sweeps, where the comb averages out. Without the core's cubic
// term the harmonic is 2.7 dB lower, with it doubled 1.9 dB higher.
TEST (SoundClaims, CoilsThirdHarmonicIsAbout43dBDown)
{
    constexpr float peak = 0.25f;
    constexpr int windowFrames = 16384;
    constexpr int windows = 8; // 2.7 s, at the default sweep rate of 0.89 Hz
    auto engine = makeEngine (PedalSettings().with ("mix", 1.0f));
    const auto out = renderSine (engine, 440.0, peak, 1.0, windowFrames * windows);

    const double inputCubic = peak * peak / 12.0;
    const double voiceLevel = peak * std::cos (0.15 * pi / 4.0); // voice 0's pan into the left side
    const double drive = 1000.0 * voiceLevel / 745.0;
    const double coreCubic = drive * drive / 60.0;
    const auto toneGain = [] (double hz) { return onePoleGain (5500.0, hz); };
    const auto voiceGain = [] (double hz) { return std::pow (onePoleGain (8960.0, hz), 8.0 / 3.0); };
    const double inputHarmonic =
        inputCubic * toneGain (1320.0) * voiceGain (1320.0) / (toneGain (440.0) * voiceGain (440.0));
    const double coreHarmonic = coreCubic * toneGain (1320.0) / toneGain (440.0);
    const double expectedDb = 20.0 * std::log10 (inputHarmonic + coreHarmonic);

    double third = 0.0;
    double fundamental = 0.0;
    for (int w = 0; w < windows; ++w)
    {
        const std::vector<float> window (out.begin() + w * windowFrames,
                                         out.begin() + (w + 1) * windowFrames);
        third += bandPower (window, 1320.0, 40.0);
        fundamental += bandPower (window, 440.0, 40.0);
    }
    const double measuredDb = decibels (third / fundamental);
    EXPECT_NEAR (measuredDb, expectedDb, 0.75) << "worked out " << expectedDb << " dB";
}

// With Field at 0 the voices stand at 6 ms, so a level ratio between two tones shows only the
// filters: the core's tone low-pass at 5.5 kHz, and the voices' bucket-brigade pair at
// 256 / (2 x 6 ms) x 0.42 = 8960 Hz, whose loss the expander deepens to the power 4/3 (it
// restores levels that the compressor took to the power 3/4, and sees the pair's output).
TEST (SoundClaims, CoilsToneRollsOffAbove5500Hz)
{
    const double referenceHz = 500.0;
    const auto levelAt = [] (double hz)
    {
        auto engine = makeEngine (PedalSettings().with ("field", 0.0f).with ("mix", 1.0f));
        return bandPower (renderSine (engine, hz, 0.1f, 0.3, 8192), hz, 20.0);
    };
    const auto expectedGain = [] (double hz)
    { return onePoleGain (5500.0, hz) * std::pow (onePoleGain (8960.0, hz), 8.0 / 3.0); };

    const double reference = levelAt (referenceHz);
    for (double hz : {2000.0, 5500.0, 8000.0, 11000.0})
    {
        const double measuredDb = decibels (levelAt (hz) / reference);
        const double expectedDb = 20.0 * std::log10 (expectedGain (hz) / expectedGain (referenceHz));
        EXPECT_NEAR (measuredDb, expectedDb, 1.0) << hz << " Hz";
    }
}

struct DelayCase
{
    const char* name;
    float mode;
    std::vector<double> centresMs; // voice by voice
};

void PrintTo (const DelayCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceDelays : public ::testing::TestWithParam<DelayCase>
{
};

// A coil's flux follows a tanh of a sine, an odd function of its oscillator's swing, so over
// whole sweeps it averages to nothing and every voice's delay centres on its voicing's rest.
TEST_P (VoiceDelays, CentreWhereTheReadmeSays)
{
    const auto& c = GetParam();
    auto engine = makeEngine (PedalSettings().with ("mode", c.mode));
    const auto& voicing = HalvaneDSP::modeVoicings[static_cast<size_t> (c.mode)];
    const auto voices = c.centresMs.size();
    ASSERT_EQ (static_cast<size_t> (voicing.voiceCount), voices);

    std::vector<double> sums (voices);
    const int blocks = static_cast<int> (20.0 * fs / 48); // 20 s, read every millisecond
    auto block = TestSignal::make (2, 48, [] (int, int) { return 0.0f; });
    for (int b = 0; b < blocks; ++b)
    {
        block.clear();
        engine.process (block);
        for (size_t v = 0; v < voices; ++v)
            sums[v] += engine.modulation().delayMs (voicing, static_cast<int> (v));
    }

    for (size_t v = 0; v < voices; ++v)
        EXPECT_NEAR (sums[v] / blocks, c.centresMs[v], 0.1) << "voice " << v;
}

INSTANTIATE_TEST_SUITE_P (
    Modes, VoiceDelays,
    ::testing::Values (DelayCase{"Coil", 0.0f, {6.0, 6.0}}, DelayCase{"Dynamo", 1.0f, {7.0, 7.0, 10.5, 10.5}},
                       DelayCase{"Generator", 2.0f, {7.0, 7.0, 10.5, 10.5, 14.0, 14.0}}),
    [] (const auto& delayCase) { return std::string (delayCase.param.name); });
} // namespace
