#include "SoundPrint.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr size_t spectrumLength = 65536;
constexpr double silenceDecibels = -300.0;
const double pi = std::acos (-1.0);

double decibels (double power)
{
    return power > 0.0 ? 10.0 * std::log10 (power) : silenceDecibels;
}

// In-place iterative radix-2 transform; the length is a power of two.
void transform (std::vector<std::complex<double>>& values)
{
    const auto n = values.size();

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (values[i], values[j]);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * pi / static_cast<double> (length));

        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> twiddle = 1.0;

            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = values[start + k];
                const auto odd = values[start + k + length / 2] * twiddle;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}
} // namespace

SoundPrint SoundPrint::of (const std::vector<float>& samples)
{
    SoundPrint print;
    const auto available = std::min (samples.size(), spectrumLength);
    const auto first = samples.size() - available;

    double sumOfSquares = 0.0;
    std::vector<std::complex<double>> spectrum (spectrumLength);

    for (size_t i = 0; i < available; ++i)
    {
        const double sample = samples[first + i];
        sumOfSquares += sample * sample;
        const double hann = 0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / spectrumLength);
        spectrum[i] = sample * hann;
    }

    print.rmsDecibels = decibels (available > 0 ? sumOfSquares / static_cast<double> (available) : 0.0);
    transform (spectrum);

    // Band b runs from bin N / 2^(b+2) up to bin N / 2^(b+1): the top octave below Nyquist first.
    for (int band = 0; band < numBands; ++band)
    {
        const auto upper = spectrumLength >> (band + 1);
        const auto lower = spectrumLength >> (band + 2);
        double power = 0.0;

        for (auto bin = lower; bin < upper; ++bin)
            power += std::norm (spectrum[bin]);

        print.bandDecibels[static_cast<size_t> (band)] = decibels (power / spectrumLength);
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
