#include "HostStream.h"

void HostStream::play (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio,
                       const std::vector<int>& blockSizes)
{
    jassert (!blockSizes.empty());
    int position = 0;
    for (size_t next = 0; position < audio.getNumSamples(); next = (next + 1) % blockSizes.size())
    {
        const int size = std::min (blockSizes[next], audio.getNumSamples() - position);
        playBlock (processor, audio, position, size);
        position += size;
    }
}

void HostStream::playBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int startSample,
                            int numSamples)
{
    // A buffer that refers to the stream's memory, as hosts hand plug-ins their own buffers.
    juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), startSample,
                                    numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}
