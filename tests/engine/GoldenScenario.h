#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

/** A short render through the engine with knob ramps and a mode change halfway, in blocks of
    uneven sizes: the reference that every optimisation must reproduce bit for bit. */
juce::AudioBuffer<float> renderGoldenScenario (int startMode, int channels);

/** The file that holds the committed render, e.g. "coil-stereo.f32". */
std::string goldenFileName (int startMode, int channels);

/** Raw 32-bit float samples, channel after channel, in the machine's byte order. */
juce::MemoryBlock toRawSamples (const juce::AudioBuffer<float>& buffer);
