#include "BundleSoundCase.h"

#include "BundleInstance.h"

#include <cstring>

namespace
{
// sin(2 pi turns) for turns in [0, 1) by its Taylor series about the nearest zero (a whole or
// half turn), in additions and multiplications only, so that the test signal has the same bits on
// every system whatever its C library's sin.
double sineOfTurns (double turns)
{
    constexpr double twoPi = 6.283185307179586;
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
} // namespace

const std::vector<BundleSoundCase>& BundleSoundCase::all()
{
    static const std::vector<BundleSoundCase> cases = {
        {"coil", 0.0, 1},   {"coil", 0.0, 2},      {"dynamo", 0.5, 1},
        {"dynamo", 0.5, 2}, {"generator", 1.0, 1}, {"generator", 1.0, 2},
    };
    return cases;
}

std::string BundleSoundCase::name() const
{
    return std::string (mode) + (numChannels == 1 ? "-mono" : "-stereo");
}

std::string BundleSoundCase::keyOfChannel (size_t channel) const
{
    return name() + "/" + std::to_string (channel);
}

std::vector<std::vector<float>> BundleSoundCase::testSignal() const
{
    constexpr int numFrames = 72000;
    std::vector<std::vector<float>> channels (static_cast<size_t> (numChannels),
                                              std::vector<float> (numFrames));
    uint32_t noise = 12345;
    const auto partial = [] (double hz, int i, double offsetTurns)
    {
        const double turns = hz * i / BundleInstance::sampleRate + offsetTurns;
        return sineOfTurns (turns - static_cast<double> (static_cast<int64_t> (turns)));
    };

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const double white = (static_cast<double> (noise >> 8) / 16777216.0) * 2.0 - 1.0;
            const double tone = 0.25 * partial (220.0, i, 0.0) + 0.15 * partial (554.37, i, 0.159 * c) +
                                0.1 * partial (1318.5, i, 0.0);
            channels[static_cast<size_t> (c)][static_cast<size_t> (i)] =
                static_cast<float> ((c == 0 ? 1.0 : 0.9) * tone + 0.02 * white);
        }
    }

    return channels;
}

std::vector<std::vector<float>> BundleSoundCase::playThrough (PluginModule& module) const
{
    BundleInstance instance (module);
    instance.setParameters ({{u"Mode", modeValue}, {u"Mix", 1.0}});
    auto channels = testSignal();
    instance.process (channels);
    return channels;
}

uint64_t BundleSoundCase::digestOf (const std::vector<float>& samples)
{
    uint64_t digest = 0xcbf29ce484222325u;
    for (const float sample : samples)
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            digest ^= (bits >> (8 * byte)) & 0xffu;
            digest *= 0x100000001b3u;
        }
    }
    return digest;
}

void PrintTo (const BundleSoundCase& soundCase, std::ostream* out)
{
    *out << soundCase.name();
}
