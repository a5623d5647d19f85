#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An invisible square over a foot switch. A click released inside it runs onClick; the whole
    square responds, not only the round button drawn in the skin. */
class FootSwitchArea : public juce::Component
{
public:
    FootSwitchArea();
    ~FootSwitchArea() override;

    void mouseUp (const juce::MouseEvent& event) override;

    std::function<void()> onClick;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FootSwitchArea)
};
