#include "editor/PedalPluginEditor.h"

namespace
{
constexpr double smallestWidthFactor = 0.67;
constexpr int largestWidthFactor = 2;
} // namespace

PedalPluginEditor::PedalPluginEditor (PedalPluginProcessor& pedal)
    : juce::AudioProcessorEditor (pedal), pedalProcessor (pedal), skin (pedal.definition, pedal.apvts, {})
{
    addAndMakeVisible (skin);

    const auto& crop = pedalProcessor.definition.skinCrop;
    const auto aspect = static_cast<double> (crop.getWidth()) / static_cast<double> (crop.getHeight());
    constrainer.setFixedAspectRatio (aspect);
    applySizeLimits (aspect);
    setConstrainer (&constrainer);
    setResizable (true, true);

    const auto width = pedalProcessor.definition.editorWidth;
    setSize (width, juce::roundToInt (width / aspect));
}

PedalPluginEditor::~PedalPluginEditor() = default;

void PedalPluginEditor::applySizeLimits (double aspect)
{
    const auto width = pedalProcessor.definition.editorWidth;
    const auto minimumWidth = juce::roundToInt (width * smallestWidthFactor);
    const auto maximumWidth = largestWidthFactor * width;

    constrainer.setSizeLimits (minimumWidth, juce::roundToInt (minimumWidth / aspect), maximumWidth,
                               juce::roundToInt (maximumWidth / aspect));
}

void PedalPluginEditor::resized()
{
    skin.setBounds (getLocalBounds());
}
