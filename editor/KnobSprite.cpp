#include "editor/KnobSprite.h"

namespace
{
constexpr int pixelsForFullDrag = 220;
constexpr double doubleClickValue = 0.5;
constexpr int popupHoverMilliseconds = 2000;
constexpr float radiansPerDegree = 0.017453292f;
} // namespace

KnobSprite::KnobSprite (juce::Image knobPicture, float sweep, float offset)
    : sprite (std::move (knobPicture)), sweepDegrees (sweep), offsetDegrees (offset)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setMouseDragSensitivity (pixelsForFullDrag);
    setDoubleClickReturnValue (true, doubleClickValue);
    setPopupDisplayEnabled (true, true, nullptr, popupHoverMilliseconds);
}

KnobSprite::~KnobSprite() = default;

float KnobSprite::getRotationRadians()
{
    const auto proportion = static_cast<float> (valueToProportionOfLength (getValue()));
    return ((proportion - 0.5f) * sweepDegrees + offsetDegrees) * radiansPerDegree;
}

void KnobSprite::clipToInscribedCircle (juce::Graphics& g) const
{
    juce::Path circle;
    circle.addEllipse (getLocalBounds().toFloat());
    g.reduceClipRegion (circle);
}

void KnobSprite::paint (juce::Graphics& g)
{
    clipToInscribedCircle (g);

    if (!sprite.isValid())
        return;

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto scale = width / static_cast<float> (sprite.getWidth());
    const auto transform =
        juce::AffineTransform::scale (scale).rotated (getRotationRadians(), width * 0.5f, height * 0.5f);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (sprite, transform);
}
