#pragma once

#include "engine/HalvaneDSP.h"

#include <functional>

/** Knob settings handed to the engine as the processor hands them over. */
struct EngineSettings
{
    float field = 0.5f;
    float current = 0.5f;
    float flux = 0.5f;
    float induction = 0.5f;
    float mix = 0.5f;
    float mode = 0.0f;
};

/** Hands every parameter over, indices 0 to 6, as the processor does before each block. */
void applySettings (HalvaneDSP& engine, const EngineSettings& settings);

/** A buffer whose every channel holds signal (channel, sample index). */
juce::AudioBuffer<float> makeBuffer (int channels, int samples,
                                     const std::function<float (int, int)>& signal);

/** A buffer holding a single impulse of the given height at sample 0 of every channel. */
juce::AudioBuffer<float> makeImpulse (int channels, int samples, float height);

/** The first sample at which the absolute difference of two buffers exceeds tolerance, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                     float tolerance = 0.0f);

/** A deterministic, music-like test signal: a few detuned partials and a little noise. */
float testSignal (int channel, int sample, double sampleRate);
