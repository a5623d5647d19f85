#include "PluckedString.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two-point average delays by half a sample; the all-pass is kept between 0.1 and 1.1
// samples, where its delay is nearly flat over the audible part of the spectrum.
constexpr double averagingDelay = 0.5;
constexpr double minimumAllpassDelay = 0.1;

// Seconds for a note at 110 Hz to fall by 60 dB; higher notes fall faster, as on a guitar.
constexpr double decaySecondsAt110Hz = 4.0;
} // namespace

PluckedString::PluckedString (double rate, float lowestHz)
    : sampleRate (rate), loop (static_cast<size_t> (std::ceil (rate / lowestHz)) + 4, 0.0f)
{
}

void PluckedString::tune (float frequencyHz)
{
    const double periodSamples = sampleRate / static_cast<double> (frequencyHz);
    const int whole =
        std::clamp (static_cast<int> (std::floor (periodSamples - averagingDelay - minimumAllpassDelay)), 2,
                    static_cast<int> (loop.size()) - 1);
    const double fraction = periodSamples - averagingDelay - whole;

    period = whole;
    allpassCoeff = static_cast<float> ((1.0 - fraction) / (1.0 + fraction));

    const double decaySeconds = decaySecondsAt110Hz * std::sqrt (110.0 / frequencyHz);
    loopGain = static_cast<float> (std::pow (10.0, -3.0 / (decaySeconds * frequencyHz)));
}

void PluckedString::pluck (float frequencyHz, float velocity, juce::Random& random)
{
    tune (frequencyHz);

    // A softer pick gives a darker burst: the noise is low-passed harder at low velocity.
    const float brightness = 0.25f + 0.7f * velocity;
    float smoothed = 0.0f;

    // The burst goes where the next period's reads will find it.
    const int size = static_cast<int> (loop.size());
    for (int i = 0; i < period; ++i)
    {
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        smoothed += (noise - smoothed) * brightness;
        const auto index = static_cast<size_t> ((writeIndex - period + i + size) % size);
        loop[index] = loop[index] * 0.3f + smoothed * velocity;
    }
}

void PluckedString::damp() noexcept
{
    std::fill (loop.begin(), loop.end(), 0.0f);
    allpassInput = allpassOutput = previousTap = 0.0f;
}

float PluckedString::nextSample() noexcept
{
    const int size = static_cast<int> (loop.size());
    int readIndex = writeIndex - period;
    if (readIndex < 0)
        readIndex += size;

    const float tap = loop[static_cast<size_t> (readIndex)];
    const float averaged = 0.5f * (tap + previousTap);
    previousTap = tap;

    const float shifted = allpassCoeff * averaged + allpassInput - allpassCoeff * allpassOutput;
    allpassInput = averaged;
    allpassOutput = shifted;

    const float out = shifted * loopGain;
    loop[static_cast<size_t> (writeIndex)] = out;
    writeIndex = (writeIndex + 1) % size;
    return out;
}
