#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>

/** Audio as read back from a file, with the facts about its encoding the tests check. */
struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

/** Writing test inputs and reading rendered outputs. */
class AudioFiles
{
public:
    /** Writes a WAV file; 32 bits means float, fewer means integer samples. */
    static bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                          int bitsPerSample);

    static std::optional<LoadedAudio> read (const juce::File& file);

    /** Strummed chords with the given channel count (the first channels of the stereo part). */
    static juce::AudioBuffer<float> music (int channels, int frames, double sampleRate);

    /** True when both hold the same channels, lengths and sample values, bit for bit. */
    static bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
};
