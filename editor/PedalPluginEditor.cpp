#include "editor/PedalPluginEditor.h"

PedalPluginEditor::PedalPluginEditor (PedalPluginProcessor& processor)
    : juce::AudioProcessorEditor (processor), pedalProcessor (processor)
{
    setSize (640, 680);
}

PedalPluginEditor::~PedalPluginEditor() = default;
