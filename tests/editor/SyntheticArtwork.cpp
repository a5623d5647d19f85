#include "SyntheticArtwork.h"

const juce::Colour SyntheticArtwork::skinGround{0xff808080};
const juce::Colour SyntheticArtwork::knobDisc{0xff202020};
const juce::Colour SyntheticArtwork::pointer{0xffffffff};

namespace
{
constexpr int skinSide = 1254;
} // namespace

const juce::MemoryBlock& SyntheticArtwork::keepPng (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return blocks.emplace_back (stream.getMemoryBlock());
}

const juce::MemoryBlock& SyntheticArtwork::keepGarbage()
{
    const char text[] = "these bytes are no picture in any format";
    return blocks.emplace_back (text, sizeof (text));
}

void SyntheticArtwork::useSolidLeverFrames (PedalDefinition& definition,
                                            const std::vector<juce::Colour>& frameColours)
{
    auto& lever = definition.modeSwitches.at (0);
    const auto width = lever.frameArea.getWidth();
    const auto height = lever.frameArea.getHeight();

    juce::Image strip (juce::Image::ARGB, width, height * static_cast<int> (frameColours.size()), true);
    juce::Graphics g (strip);
    for (size_t i = 0; i < frameColours.size(); ++i)
    {
        g.setColour (frameColours[i]);
        g.fillRect (0, static_cast<int> (i) * height, width, height);
    }

    const auto& png = keepPng (strip);
    lever.imageData = static_cast<const char*> (png.getData());
    lever.imageSize = static_cast<int> (png.getSize());
}

void SyntheticArtwork::usePointerSkin (PedalDefinition& definition)
{
    juce::Image skin (juce::Image::RGB, skinSide, skinSide, false);
    juce::Graphics g (skin);
    g.fillAll (skinGround);

    for (const auto& knob : definition.knobs)
    {
        const auto centre = juce::Point<float> (static_cast<float> (knob.x), static_cast<float> (knob.y));
        g.setColour (knobDisc);
        g.fillEllipse (
            juce::Rectangle<float> (2.0f * knobDiscRadius, 2.0f * knobDiscRadius).withCentre (centre));
        g.setColour (pointer);
        g.fillRect (knob.x - pointerHalfWidth, knob.y - pointerOuterRadius, 2 * pointerHalfWidth,
                    pointerOuterRadius - pointerInnerRadius);
    }

    const auto& png = keepPng (skin);
    definition.skinImageData = static_cast<const char*> (png.getData());
    definition.skinImageSize = static_cast<int> (png.getSize());
}

void SyntheticArtwork::useUndecodableSkin (PedalDefinition& definition)
{
    const auto& garbage = keepGarbage();
    definition.skinImageData = static_cast<const char*> (garbage.getData());
    definition.skinImageSize = static_cast<int> (garbage.getSize());
}

void SyntheticArtwork::useUndecodableLever (PedalDefinition& definition)
{
    const auto& garbage = keepGarbage();
    definition.modeSwitches.at (0).imageData = static_cast<const char*> (garbage.getData());
    definition.modeSwitches.at (0).imageSize = static_cast<int> (garbage.getSize());
}
