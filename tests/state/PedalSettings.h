#pragma once

#include "processor/PedalPluginProcessor.h"

#include <array>
#include <ostream>

/** The seven plain values of the pedal, as the processor reports them and a state carries them. */
struct PedalSettings
{
    float field = 0.5f;
    float current = 0.5f;
    float flux = 0.5f;
    float induction = 0.5f;
    float mix = 0.5f;
    float mode = 0.0f;
    float active = 1.0f;

    static constexpr int count = 7;

    /** Every value in parameter order, "field" first, "active" last. */
    std::array<float, count> inParameterOrder() const;

    /** The values the audio path would read from the processor now. */
    static PedalSettings readFrom (const PedalPluginProcessor& processor);

    /** Sets every parameter through the framework, as a host's automation does. */
    void applyTo (PedalPluginProcessor& processor) const;

    /** The root element of a state holding these values, entries in ascending order of ID. */
    juce::String toStateElement (const juce::String& rootName = "STATE") const;

    /** The parameter IDs in parameter order. */
    static const std::array<const char*, count> ids;

    bool operator== (const PedalSettings& other) const;
    bool operator!= (const PedalSettings& other) const { return !(*this == other); }
};

std::ostream& operator<< (std::ostream& stream, const PedalSettings& settings);
