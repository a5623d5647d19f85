#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Deterministic test audio: the same call gives the same samples on every run and build. */
class TestSignal
{
public:
    using Generator = std::function<float (int channel, int sample)>;

    /** A buffer of the given shape filled from a generator. */
    static juce::AudioBuffer<float> make (int channels, int samples, const Generator& generator);

    /** A guitar-like mix of detuned partials with a little noise, peaking near 0.6. */
    static Generator music (double sampleRate);

    /** A square wave between -level and +level at the given frequency, the channels in phase. */
    static Generator square (double sampleRate, double frequency, float level);

    /** Uniform noise between -level and +level, different on each channel. */
    static Generator noise (float level, unsigned int seed);

    /** True when every sample of the buffer is finite. */
    static bool allFinite (const juce::AudioBuffer<float>& buffer);

    /** The largest absolute sample of the buffer. */
    static float peak (const juce::AudioBuffer<float>& buffer);
};
