#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One guitar string by the Karplus-Strong method: a noise burst circulates in a delay line one
    period long, and a two-point average in the loop takes the highs out a little more on every
    pass, as a real string loses its brightness. A first-order all-pass in the loop supplies the
    fractional part of the period, so every note is in tune rather than rounded to whole samples. */
class PluckedString
{
public:
    /** lowestHz sets the longest period the string can hold. */
    PluckedString (double sampleRate, float lowestHz = 40.0f);

    /** Tunes the string and excites it; a new pluck adds to what still rings, as a pick does.
        velocity 0..1 sets both loudness and brightness. */
    void pluck (float frequencyHz, float velocity, juce::Random& random);

    /** Stops the string, as a palm laid on it would. */
    void damp() noexcept;

    float nextSample() noexcept;

private:
    void tune (float frequencyHz);

    double sampleRate;
    std::vector<float> loop;
    int period = 2;
    int writeIndex = 0;
    float allpassCoeff = 0.0f;
    float allpassInput = 0.0f;
    float allpassOutput = 0.0f;
    float previousTap = 0.0f;
    float loopGain = 0.996f;
};
