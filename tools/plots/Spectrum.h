#pragma once

#include <complex>
#include <vector>

/** The power spectrum of a block of samples under a 4-term Blackman-Harris window, whose side
    lobes (-92 dB) stay below anything a chorus adds to a pure tone. */
class Spectrum
{
public:
    /** Power per bin, bins 0..n/2, for n a power of two; a full-scale sine shows as about 1. */
    static std::vector<double> power (const float* samples, int n);

    /** Frequency of bin k for n samples at the rate. */
    static double binHz (int bin, int n, double sampleRate) noexcept;

    /** In-place radix-2 transform; n must be a power of two. */
    static void transform (std::vector<std::complex<double>>& data);
};
