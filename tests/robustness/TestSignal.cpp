#include "TestSignal.h"

#include <cmath>
#include <random>

juce::AudioBuffer<float> TestSignal::make (int channels, int samples, const Generator& generator)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (channel, i, generator (channel, i));
    return buffer;
}

TestSignal::Generator TestSignal::music (double sampleRate)
{
    return [sampleRate] (int channel, int sample)
    {
        const double t = sample / sampleRate;
        const double detune = channel == 0 ? 1.0 : 1.003;
        const double tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * detune * t) +
                            0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 392.5 * detune * t) +
                            0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 1571.0 * t);
        const auto hash =
            static_cast<unsigned int> (sample * 2654435761u + static_cast<unsigned int> (channel) * 40503u);
        const double noise = static_cast<double> (hash >> 8) / static_cast<double> (1u << 24) - 0.5;
        return static_cast<float> (tone + 0.02 * noise);
    };
}

TestSignal::Generator TestSignal::square (double sampleRate, double frequency, float level)
{
    return [sampleRate, frequency, level] (int, int sample)
    {
        const double cycles = sample * frequency / sampleRate;
        return cycles - std::floor (cycles) < 0.5 ? level : -level;
    };
}

TestSignal::Generator TestSignal::noise (float level, unsigned int seed)
{
    return [level, seed] (int channel, int sample)
    {
        std::minstd_rand random (seed + static_cast<unsigned int> (sample) * 2u +
                                 static_cast<unsigned int> (channel));
        random.discard (3);
        std::uniform_real_distribution<float> distribution (-level, level);
        return distribution (random);
    };
}

bool TestSignal::allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

float TestSignal::peak (const juce::AudioBuffer<float>& buffer)
{
    float largest = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (buffer.getSample (channel, i)));
    return largest;
}
