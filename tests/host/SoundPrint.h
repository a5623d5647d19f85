#pragma once

#include <array>
#include <vector>

// What a channel of sound amounts to, in a form that survives small numerical differences: its
// RMS level and the level of each octave band of one windowed spectrum (the sound plots'
// Blackman-Harris one), all in dB. Two builds whose float functions differ in the last bit
// sound alike when their prints are close.
struct SoundPrint
{
    static constexpr int numBands = 10; // octaves downwards from half the sample rate

    double rmsDecibels = 0.0;
    std::array<double, numBands> bandDecibels{};

    // Reads the last 65536 samples (or all of a shorter channel, zero-padded).
    static SoundPrint of (const std::vector<float>& samples);

    // The largest difference in dB between any two corresponding figures.
    double largestDifferenceFrom (const SoundPrint& other) const;
};
