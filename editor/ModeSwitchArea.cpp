#include "editor/ModeSwitchArea.h"

ModeSwitchArea::ModeSwitchArea()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ModeSwitchArea::~ModeSwitchArea() = default;

int ModeSwitchArea::positionAt (float y) const
{
    const auto position =
        static_cast<int> (y / static_cast<float> (getHeight()) * static_cast<float> (numPositions));
    return position < 0 ? 0 : juce::jmin (position, numPositions - 1);
}

void ModeSwitchArea::mouseUp (const juce::MouseEvent& event)
{
    if (getLocalBounds().contains (event.getPosition()) && onChange)
        onChange (positionAt (static_cast<float> (event.y)));
}
