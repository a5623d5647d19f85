#include "editor/FootSwitchArea.h"

FootSwitchArea::FootSwitchArea()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

FootSwitchArea::~FootSwitchArea() = default;

void FootSwitchArea::mouseUp (const juce::MouseEvent& event)
{
    // Acting on release, and only inside, lets a press be cancelled by dragging away.
    if (getLocalBounds().contains (event.getPosition()) && onClick)
        onClick();
}
