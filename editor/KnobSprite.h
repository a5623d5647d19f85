#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob that draws itself from a picture of the knob cut out of the skin, clipped to a
    circle and turned about its centre by the slider's position. The picture shows the knob at mid
    travel, so at the middle value (with no offset) the knob covers the skin exactly. */
class KnobSprite : public juce::Slider
{
public:
    KnobSprite (juce::Image knobPicture, float sweepDegrees, float offsetDegrees);
    ~KnobSprite() override;

    void paint (juce::Graphics& g) override;

private:
    /** Clockwise on screen, as the picture is turned for the current value. */
    float getRotationRadians();
    void clipToInscribedCircle (juce::Graphics& g) const;

    juce::Image sprite;
    float sweepDegrees;
    float offsetDegrees;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSprite)
};
