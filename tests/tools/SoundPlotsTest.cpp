#include "EngineRun.h"
#include "GnuplotScript.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double plotSampleRate = 48000.0;

TEST (Spectrum, ShowsASineAtItsBinWithItsPower)
{
    constexpr int n = 4096;
    // Exactly 200 cycles fit into the 4096 samples, so the tone sits on the centre of a bin, at
    // 200 * 48000 / 4096 = 2343.75 Hz.
    constexpr int bin = 200;
    std::vector<float> sine (n);
    for (int i = 0; i < n; ++i)
        sine[static_cast<size_t> (i)] =
            0.5f * static_cast<float> (std::sin (6.283185307179586 * bin * i / n));

    const auto power = Spectrum::power (sine.data(), n);
    ASSERT_EQ (power.size(), static_cast<size_t> (n / 2 + 1));
    // Power is scaled to the squared peak amplitude, 0.5 * 0.5, not to the mean square of 0.125.
    EXPECT_NEAR (power[bin], 0.25, 1.0e-6);
    EXPECT_EQ (std::max_element (power.begin(), power.end()) - power.begin(), bin);
    EXPECT_LT (power[bin + 10], 1.0e-12); // the window's side lobes are far down
    EXPECT_DOUBLE_EQ (Spectrum::binHz (bin, n, plotSampleRate), bin * plotSampleRate / n);
}

TEST (Spectrum, TransformsAnImpulseIntoAFlatLine)
{
    std::vector<std::complex<double>> data (64);
    // An impulse at index 0 has the value 1 in every bin, provided the transform doesn't divide by
    // the length.
    data[0] = 1.0;
    Spectrum::transform (data);
    for (const auto& value : data)
        EXPECT_NEAR (std::abs (value - std::complex<double> (1.0, 0.0)), 0.0, 1.0e-12);
}

struct ModeCase
{
    const char* name;
    int mode;
    int voices;
    float lowestBaseMs;
    float highestBaseMs;
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineRunModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (EngineRunModes, TracesEveryVoiceSweepingAroundItsRestingDelay)
{
    const auto& c = GetParam();
    EngineRun run (c.mode, plotSampleRate);
    const auto delays = run.traceDelays (4.0, 48);

    ASSERT_EQ (static_cast<int> (delays.size()), c.voices);
    for (const auto& voice : delays)
    {
        // One point every 48 samples over 4 s at 48 kHz: 192000 / 48 = 4000.
        ASSERT_EQ (voice.size(), 4000u);
        const auto [low, high] = std::minmax_element (voice.begin(), voice.end());
        EXPECT_GE (*low, 1.0f);
        EXPECT_GT (*high - *low, 0.5f) << "the voice does not move";
        // The voices are not matched to their own resting delays, only to the range of the mode.
        // For Coil both bounds are 6 ms, so each voice must cross 6 ms.
        EXPECT_GT (*high, c.lowestBaseMs);
        EXPECT_LT (*low, c.highestBaseMs);
        EXPECT_LT (*high, 45.0f); // inside the delay line
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, EngineRunModes,
                          ::testing::Values (ModeCase{"Coil", 0, 2, 6.0f, 6.0f},
                                             ModeCase{"Dynamo", 1, 4, 7.0f, 10.5f},
                                             ModeCase{"Generator", 2, 6, 7.0f, 14.0f}),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Coil fully wet, at the default knobs: each side hears its near voice at cos (0.15 pi / 4) and
// the far one at sin (0.15 pi / 4), powers that add to one, and the output level, 1.4142 over the
// square root of the two voices' weights, is one; so a tone comes out at its own level, less what
// the input's tanh takes off its fundamental (A^3 / 4 of x - x^3 / 3 at peak A). The filters at
// 440 Hz, the core's soft curve at this level and the feedback's comb, averaged over the sweep,
// move it by a tenth of a dB or two; the voices' drifting phases by no more than a few tenths over
// a second. A level off by the output's scale (3 dB) or twice it (6 dB) is well outside.
TEST (EngineRun, KeepsAFullyWetToneNearItsLevel)
{
    constexpr float peak = 0.25f;
    EngineRun run (0, plotSampleRate, 1.0f);
    const auto out = run.renderSine (440.0f, peak, 0.5, 48000);

    ASSERT_EQ (out.getNumSamples(), 48000);
    const double inputRms = peak / std::sqrt (2.0);
    const double expectedDb = 20.0 * std::log10 (1.0 - peak * peak / 4.0);
    for (int channel = 0; channel < 2; ++channel)
    {
        const double rms = out.getRMSLevel (channel, 0, out.getNumSamples());
        EXPECT_NEAR (20.0 * std::log10 (rms / inputRms), expectedDb, 1.0) << "channel " << channel;
    }
}

TEST (GnuplotScript, PlotsEveryVoiceAndBothSpectra)
{
    const auto data = juce::File ("/tmp/it's.dat");
    const auto delay = GnuplotScript::delayPlot ("Dynamo", data, juce::File ("/tmp/d.png"),
                                                 {"voice 1", "voice 2", "voice 3", "voice 4"});
    // Column 1 is the shared x axis, so four voices take columns 2 to 5 and a sixth column must
    // not appear.
    EXPECT_TRUE (delay.contains ("using 1:5"));
    EXPECT_FALSE (delay.contains ("using 1:6"));
    EXPECT_TRUE (delay.contains ("'/tmp/it''s.dat'")) << "quotes in paths must be doubled";

    const auto spectrum = GnuplotScript::spectrumPlot ("Coil", data, juce::File ("/tmp/s.png"), 440.0f);
    EXPECT_TRUE (spectrum.contains ("using 1:2"));
    EXPECT_TRUE (spectrum.contains ("using 1:3"));
    // The range reaches 40 Hz to each side of the 440 Hz tone.
    EXPECT_TRUE (spectrum.contains ("set xrange [400:480]"));
}
} // namespace
