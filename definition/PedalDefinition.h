#pragma once

#include "engine/PedalDSP.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <utility>
#include <vector>

/** A rotary knob drawn from the skin. Positions are in pixels of the whole skin image. */
struct KnobSpec
{
    juce::String parameterId;
    int x = 0;
    int y = 0;
    float sweepDegrees = 0.0f;  // rotation from the lowest to the highest value
    float offsetDegrees = 0.0f; // rotation at the middle value; 0 = as painted in the skin
};

/** A foot switch that toggles an on/off parameter, with the LED that shows it. */
struct FootSwitchSpec
{
    juce::String parameterId;
    int x = 0;
    int y = 0;
    int radius = 0; // half the side of the square click area
    int ledX = 0;
    int ledY = 0;
    int ledGlowRadius = 0;
    std::uint32_t ledGlowColour = 0; // ARGB
    std::uint32_t ledColour = 0;     // ARGB; alpha 0 draws no core
    int ledRadius = 0;               // below 1: 0.58 x the glow radius
};

/** A lever with frameCount positions, drawn from a vertical strip of frames. */
struct ModeSwitchSpec
{
    juce::String parameterId;
    juce::Rectangle<int> hitArea;
    juce::Rectangle<int> frameArea;
    const char* imageData = nullptr;
    int imageSize = 0;
    int frameCount = 3;
};

/** One host parameter: a choice when choices is not empty, else on/off when isToggle is set,
    else continuous from 0 to 1. */
struct ParameterSpec
{
    juce::String id;
    juce::String name;
    float defaultValue = 0.0f;
    bool isToggle = false;
    juce::StringArray choices;
};

/** A named setting of the pedal: the plain value of every parameter it sets, by parameter ID, in
    the order of the definition's parameters. */
struct PresetSpec
{
    juce::String name;
    juce::String group; // the menu's heading it is listed under (for Halvane, its mode)
    std::vector<std::pair<juce::String, float>> values;
};

/** Everything that makes one pedal particular; the processor and editor read only this. */
struct PedalDefinition
{
    juce::String id;
    juce::String name;
    const char* skinImageData = nullptr;
    int skinImageSize = 0;
    juce::Rectangle<int> skinCrop;
    int knobRadius = 70;
    std::vector<KnobSpec> knobs;
    std::vector<FootSwitchSpec> footSwitches;
    std::vector<ModeSwitchSpec> modeSwitches;
    int editorWidth = 453;
    std::vector<ParameterSpec> parameters;
    juce::String activeParameterId;
    bool stereoOnly = false;
    std::vector<PresetSpec> presets; // the factory presets, grouped by group in list order
    PedalDSPFactory createDSP;
};
