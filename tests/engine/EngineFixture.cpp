#include "EngineFixture.h"

#include <cmath>
#include <cstdint>

void applySettings (HalvaneDSP& engine, const EngineSettings& settings)
{
    const float values[] = {settings.field, settings.current, settings.flux, settings.induction,
                            settings.mix,   settings.mode,    1.0f};
    for (int index = 0; index < 7; ++index)
        engine.setParameter (index, values[index]);
}

juce::AudioBuffer<float> makeBuffer (int channels, int samples, const std::function<float (int, int)>& signal)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (channel, i, signal (channel, i));
    return buffer;
}

juce::AudioBuffer<float> makeImpulse (int channels, int samples, float height)
{
    return makeBuffer (channels, samples, [height] (int, int i) { return i == 0 ? height : 0.0f; });
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (!(std::abs (a.getSample (channel, i) - b.getSample (channel, i)) <= tolerance))
                return i;
    return -1;
}

float testSignal (int channel, int sample, double sampleRate)
{
    // A fixed linear congruential generator keeps the noise identical on every platform.
    static constexpr std::uint32_t multiplier = 1664525u;
    static constexpr std::uint32_t increment = 1013904223u;
    std::uint32_t state =
        static_cast<std::uint32_t> (sample) * 2654435761u + static_cast<std::uint32_t> (channel);
    state = state * multiplier + increment;
    const double noise = (static_cast<double> (state >> 8) / 16777216.0 - 0.5) * 0.02;

    const double t = sample / sampleRate;
    const double twoPi = 6.283185307179586;
    const double partials = 0.3 * std::sin (twoPi * 196.0 * t) +
                            0.2 * std::sin (twoPi * 293.66 * t + channel) +
                            0.1 * std::sin (twoPi * 1174.7 * t);
    const double envelope = 0.6 + 0.4 * std::sin (twoPi * 1.5 * t);
    return static_cast<float> (partials * envelope + noise);
}
