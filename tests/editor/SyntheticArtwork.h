#pragma once

#include "definition/PedalDefinition.h"

#include <juce_graphics/juce_graphics.h>

#include <list>
#include <vector>

/** Pictures made by the tests and handed to a definition as encoded PNG bytes, like the embedded
    artwork. The bytes live as long as this object. */
class SyntheticArtwork
{
public:
    static constexpr int pointerInnerRadius = 12;
    static constexpr int pointerOuterRadius = 52;
    static constexpr int pointerHalfWidth = 4;
    static constexpr int knobDiscRadius = 58;

    /** A lever strip whose frames are each one opaque colour, frame 0 on top. */
    void useSolidLeverFrames (PedalDefinition& definition, const std::vector<juce::Colour>& frameColours);

    /** A grey skin on which every knob is a dark disc with a white pointer at 12 o'clock. */
    void usePointerSkin (PedalDefinition& definition);

    void useUndecodableSkin (PedalDefinition& definition);
    void useUndecodableLever (PedalDefinition& definition);

    static const juce::Colour skinGround;
    static const juce::Colour knobDisc;
    static const juce::Colour pointer;

private:
    const juce::MemoryBlock& keepPng (const juce::Image& image);
    const juce::MemoryBlock& keepGarbage();

    std::list<juce::MemoryBlock> blocks; // a list, so that kept bytes never move
};
