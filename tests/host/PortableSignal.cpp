/*
 * Computes test audio from fixed constants and plain arithmetic, without calling the C library's
 * sine. Each sample sums three partials and a little noise; every partial's phase is reduced to a
 * fraction of a turn before it reaches the series.
 */
#include "PortableSignal.h"

#include <cstddef>
#include <cstdint>

double PortableSignal::sineOfTurns (double turns)
{
    // By its Taylor series about the nearest zero (a whole or half turn).
    constexpr double twoPi = 6.283185307179586;
    // For 0.7 turns the nearest zero is 0.5, which leaves 0.2 turns; the sine there, 0.951, is
    // negated because the wave falls through the half turn.
    const double nearestHalf = turns < 0.25 ? 0.0 : turns < 0.75 ? 0.5 : 1.0;
    const double x = (turns - nearestHalf) * twoPi; // within a quarter turn of a zero
    const double x2 = x * x;
    // x - x^3/3! + x^5/5! - ... + x^13/13!, off by under 1e-9
    double sum = 1.0 / 6227020800.0;
    for (const double odd : {-1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0, 1.0})
        sum = sum * x2 + odd;
    const double value = sum * x;
    return nearestHalf == 0.5 ? -value : value;
}

std::vector<std::vector<float>> PortableSignal::partialsOverNoise (int numChannels, double sampleRate)
{
    constexpr int numFrames = 72000;
    std::vector<std::vector<float>> channels (static_cast<std::size_t> (numChannels),
                                              std::vector<float> (numFrames));
    uint32_t noise = 12345;
    const auto partial = [sampleRate] (double hz, int i, double offsetTurns)
    {
        const double turns = hz * i / sampleRate + offsetTurns;
        // Drops whole turns to stay within the sine's range: 1.375 becomes 0.375.
        return sineOfTurns (turns - static_cast<double> (static_cast<int64_t> (turns)));
    };

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            // The generator runs on from one channel to the next, so their noise differs.
            noise = noise * 1664525u + 1013904223u;
            const double white = (static_cast<double> (noise >> 8) / 16777216.0) * 2.0 - 1.0;
            const double tone = 0.25 * partial (220.0, i, 0.0) + 0.15 * partial (554.37, i, 0.159 * c) +
                                0.1 * partial (1318.5, i, 0.0);
            channels[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)] =
                static_cast<float> ((c == 0 ? 1.0 : 0.9) * tone + 0.02 * white);
        }
    }

    return channels;
}
