#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An invisible area over a multi-position lever and its labels, split into numPositions equal
    horizontal bands, the top band being position 0. A click released inside it runs onChange
    with the band it landed in. */
class ModeSwitchArea : public juce::Component
{
public:
    ModeSwitchArea();
    ~ModeSwitchArea() override;

    void mouseUp (const juce::MouseEvent& event) override;

    std::function<void (int)> onChange;
    int numPositions = 3;

private:
    int positionAt (float y) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSwitchArea)
};
