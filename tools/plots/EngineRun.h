#pragma once

#include "engine/HalvaneDSP.h"

#include <vector>

/** The engine alone at the pedal's default knob positions in one mode, for measuring what the
    mode does: how its voices' delays move, and what it makes of a test tone. */
class EngineRun
{
public:
    EngineRun (int mode, double sampleRate, float mix = defaultKnob);

    /** The delay of every voice of the mode, sampled every stepFrames frames over the given time. */
    std::vector<std::vector<float>> traceDelays (double seconds, int stepFrames);

    /** The stereo output for a sine of the given frequency and peak level, after a settling time. */
    juce::AudioBuffer<float> renderSine (float frequencyHz, float level, double settleSeconds, int frames);

    int voiceCount() const noexcept;

    static constexpr float defaultKnob = 0.5f;

private:
    int mode;
    double sampleRate;
    HalvaneDSP engine;
};
