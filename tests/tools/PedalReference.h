#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A parameter set to a plain value before the block that starts at a frame. */
struct PlainChange
{
    juce::int64 frame;
    juce::String parameterId;
    float plainValue;
};

/** The pedal processor made and run in this process, the reference the renderer must match:
    blocks on a grid of blockSize frames from the first frame, cut again at every change, each
    change set as a host sets it just before the block that starts at its frame. */
class PedalReference
{
public:
    /** The input run through a fresh processor; changes on one frame apply in the order given. */
    static juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, double sampleRate,
                                             int blockSize, const std::vector<PlainChange>& changes);
};
