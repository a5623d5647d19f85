#include "SoundPrint.h"

#include "plots/Spectrum.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int spectrumLength = 65536;
constexpr double silenceDecibels = -300.0;

double decibels (double power)
{
    return power > 0.0 ? 10.0 * std::log10 (power) : silenceDecibels;
}
} // namespace

SoundPrint SoundPrint::of (const std::vector<float>& samples)
{
    SoundPrint print;
    const auto available = std::min (samples.size(), static_cast<size_t> (spectrumLength));
    std::vector<float> tail (spectrumLength, 0.0f);
    std::copy (samples.end() - static_cast<std::ptrdiff_t> (available), samples.end(), tail.begin());

    double sumOfSquares = 0.0;

    for (size_t i = 0; i < available; ++i)
        sumOfSquares += static_cast<double> (tail[i]) * tail[i];

    print.rmsDecibels = decibels (available > 0 ? sumOfSquares / static_cast<double> (available) : 0.0);

    const auto power = Spectrum::power (tail.data(), spectrumLength);

    // Band b runs from bin N / 2^(b+2) up to bin N / 2^(b+1): the top octave below Nyquist first.
    for (int band = 0; band < numBands; ++band)
    {
        const auto upper = static_cast<size_t> (spectrumLength >> (band + 1));
        const auto lower = static_cast<size_t> (spectrumLength >> (band + 2));
        double bandPower = 0.0;

        for (auto bin = lower; bin < upper; ++bin)
            bandPower += power[bin];

        print.bandDecibels[static_cast<size_t> (band)] = decibels (bandPower);
    }

    return print;
}

double SoundPrint::largestDifferenceFrom (const SoundPrint& other) const
{
    double largest = std::abs (rmsDecibels - other.rmsDecibels);

    for (size_t band = 0; band < bandDecibels.size(); ++band)
        largest = std::max (largest, std::abs (bandDecibels[band] - other.bandDecibels[band]));

    return largest;
}
