#include "DemoSong.h"
#include "PluckedString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** The period in samples where the autocorrelation peaks near the expected one, refined between
    samples by a parabola through the peak and its neighbours. */
double measuredPeriod (const std::vector<float>& signal, double expected)
{
    auto correlation = [&] (int lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + static_cast<size_t> (lag) < signal.size(); ++i)
            sum += signal[i] * signal[i + static_cast<size_t> (lag)];
        return sum;
    };

    int bestLag = 0;
    double best = -1.0e30;
    for (int lag = static_cast<int> (expected * 0.9); lag <= static_cast<int> (expected * 1.1); ++lag)
        if (const auto c = correlation (lag); c > best)
        {
            best = c;
            bestLag = lag;
        }

    const double left = correlation (bestLag - 1);
    const double right = correlation (bestLag + 1);
    return bestLag + 0.5 * (left - right) / (left - 2.0 * best + right);
}

class PluckedStringPitch : public ::testing::TestWithParam<float>
{
};

TEST_P (PluckedStringPitch, RingsAtTheNoteItWasTunedTo)
{
    const float hz = GetParam();
    PluckedString string (sampleRate);
    juce::Random random (7);
    string.pluck (hz, 0.8f, random);

    std::vector<float> signal (8192);
    for (int i = 0; i < 2000; ++i) // the burst's own noise settles first
        string.nextSample();
    for (auto& sample : signal)
        sample = string.nextSample();

    const double period = measuredPeriod (signal, sampleRate / hz);
    EXPECT_NEAR (sampleRate / period, hz, hz * 0.002); // within about 3.5 cents
}

// From the low E of a guitar to the top of the demo's voicings.
INSTANTIATE_TEST_SUITE_P (Notes, PluckedStringPitch,
                          ::testing::Values (82.41f, 110.0f, 196.0f, 329.63f, 392.0f));

TEST (PluckedString, FadesAwayAndStopsWhenDamped)
{
    PluckedString string (sampleRate);
    juce::Random random (3);
    string.pluck (220.0f, 1.0f, random);

    auto peakOver = [&] (int frames)
    {
        float peak = 0.0f;
        for (int i = 0; i < frames; ++i)
            peak = std::max (peak, std::abs (string.nextSample()));
        return peak;
    };

    const float early = peakOver (4800);
    peakOver (48000 * 3);
    const float late = peakOver (4800);
    EXPECT_LT (late, early * 0.1f);

    string.damp();
    EXPECT_EQ (peakOver (1000), 0.0f);
}

TEST (DemoSong, IsTheSameForTheSameSeed)
{
    const auto a = DemoSong::render (sampleRate, 1.0, 5);
    const auto b = DemoSong::render (sampleRate, 1.0, 5);
    const auto c = DemoSong::render (sampleRate, 1.0, 6);

    ASSERT_EQ (a.getNumSamples(), 48000);
    bool sameAsB = true, sameAsC = true;
    for (int i = 0; i < a.getNumSamples(); ++i)
    {
        sameAsB = sameAsB && juce::exactlyEqual (a.getSample (0, i), b.getSample (0, i));
        sameAsC = sameAsC && juce::exactlyEqual (a.getSample (0, i), c.getSample (0, i));
    }
    EXPECT_TRUE (sameAsB);
    EXPECT_FALSE (sameAsC);
}

TEST (DemoSong, SoundsThroughoutInStereoBelowFullScale)
{
    const auto song = DemoSong::render (sampleRate, 10.0);
    ASSERT_EQ (song.getNumChannels(), 2);

    const float peak = std::max (song.getMagnitude (0, 0, song.getNumSamples()),
                                 song.getMagnitude (1, 0, song.getNumSamples()));
    EXPECT_NEAR (peak, 0.5f, 1.0e-4f);

    // Every half second holds music on both sides, and the sides differ (the strings are spread).
    const int half = static_cast<int> (sampleRate / 2);
    for (int start = 0; start + half <= song.getNumSamples(); start += half)
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_GT (song.getRMSLevel (channel, start, half), 0.01f)
                << "silent at " << start << " on " << channel;

    bool sidesDiffer = false;
    for (int i = 0; i < song.getNumSamples() && !sidesDiffer; ++i)
        sidesDiffer = !juce::exactlyEqual (song.getSample (0, i), song.getSample (1, i));
    EXPECT_TRUE (sidesDiffer);
}
} // namespace
