#pragma once

#include "support/PedalSettings.h"

#include <gtest/gtest.h>

/** Where the state tests start: no value at its default or at a value the restored blocks carry,
    so that a restore that touches a value shows. */
inline const PedalSettings before{0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 1.0f, 1.0f};

/** A fresh Halvane processor per test, with the framework's message machinery that its
    parameter state needs, and the host's view of saving and restoring. */
class ProcessorFixture : public ::testing::Test
{
protected:
    ProcessorFixture();

    juce::MemoryBlock save();
    void restore (const juce::MemoryBlock& block);
    PedalSettings settings() const { return PedalSettings::readFrom (processor); }

    /** The root element of the processor's next save, parsed. */
    std::unique_ptr<juce::XmlElement> savedElement();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    PedalPluginProcessor processor;
};

/** Each value equal within four units in the last place: parameters snap to their step in
    float arithmetic, so a value may land one bit away from the decimal that names it. */
void expectSettings (const PedalSettings& actual, const PedalSettings& expected);
