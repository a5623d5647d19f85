#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Plays audio through a processor the way a host's audio thread does: the stream cut into
    blocks of the sizes given, each block processed in place. */
class HostStream
{
public:
    /** Processes the whole of audio in place, cycling through blockSizes until it is used up.
        A size of 0 sends an empty block; the sizes must not all be 0. Allocates nothing. */
    static void play (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio,
                      const std::vector<int>& blockSizes);

    /** Processes one block of numSamples starting at startSample of audio. Allocates nothing. */
    static void playBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int startSample,
                           int numSamples);
};
