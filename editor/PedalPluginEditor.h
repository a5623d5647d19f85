#pragma once

#include "processor/PedalPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window. */
class PedalPluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit PedalPluginEditor (PedalPluginProcessor& processor);
    ~PedalPluginEditor() override;

private:
    PedalPluginProcessor& pedalProcessor;
};
