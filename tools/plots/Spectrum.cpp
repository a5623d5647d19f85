#include "Spectrum.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double twoPi = 6.283185307179586;

double blackmanHarris (int i, int n)
{
    const double x = twoPi * i / n;
    return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
}

void bitReverse (std::vector<std::complex<double>>& data)
{
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        if (i < j)
            std::swap (data[i], data[j]);
    }
}
} // namespace

void Spectrum::transform (std::vector<std::complex<double>>& data)
{
    bitReverse (data);
    const size_t n = data.size();

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -twoPi / static_cast<double> (length));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> twiddle (1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

std::vector<double> Spectrum::power (const float* samples, int n)
{
    std::vector<std::complex<double>> data (static_cast<size_t> (n));
    double windowSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double w = blackmanHarris (i, n);
        windowSum += w;
        data[static_cast<size_t> (i)] = samples[i] * w;
    }

    transform (data);

    // A sine of peak 1 gives |X| = windowSum / 2 at its bin.
    const double scale = 2.0 / windowSum;
    std::vector<double> result (static_cast<size_t> (n / 2 + 1));
    for (size_t k = 0; k < result.size(); ++k)
        result[k] = std::norm (data[k] * scale);

    return result;
}

double Spectrum::binHz (int bin, int n, double sampleRate) noexcept
{
    return bin * sampleRate / n;
}
