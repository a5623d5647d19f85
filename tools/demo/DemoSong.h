#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A strummed guitar part for demos and measurements: four open chords (Am, F, C, G) at
    96 beats per minute, each bar a down-down-up-up-down-up pattern, six plucked strings spread
    across the stereo field. The same seed always gives the same samples. */
class DemoSong
{
public:
    /** Renders the part, looping the progression, peaking at about -6 dBFS. */
    static juce::AudioBuffer<float> render (double sampleRate, double seconds, juce::int64 seed = 1);

    static constexpr double beatsPerMinute = 96.0;
};
