#include "editor/PedalSkinComponent.h"

namespace
{
constexpr int refreshMilliseconds = 50;
constexpr float ledSolidProportion = 0.65f;
constexpr float defaultCoreToGlow = 0.58f;
constexpr float rimThicknessPerCoreRadius = 0.12f;
constexpr float thinnestRim = 1.0f;
constexpr float rimDarkening = 0.625f;
constexpr float offThreshold = 0.5f;

juce::Colour rimColourFor (juce::Colour core)
{
    const auto darken = [] (juce::uint8 channel)
    { return static_cast<juce::uint8> (static_cast<float> (channel) * rimDarkening); };

    return juce::Colour (darken (core.getRed()), darken (core.getGreen()), darken (core.getBlue()),
                         core.getAlpha());
}
} // namespace

PedalSkinComponent::PedalSkinComponent (PedalDefinition pedalDefinition,
                                        juce::AudioProcessorValueTreeState& state, juce::String idPrefix)
    : definition (std::move (pedalDefinition)), apvts (state), parameterIdPrefix (std::move (idPrefix)),
      presetMenu (definition, state, parameterIdPrefix, *this)
{
    skinImage = juce::ImageCache::getFromMemory (definition.skinImageData, definition.skinImageSize);

    for (const auto& knob : definition.knobs)
        addKnob (knob);

    for (const auto& footSwitch : definition.footSwitches)
        addFootSwitch (footSwitch);

    for (const auto& lever : definition.modeSwitches)
        addModeSwitch (lever);

    startTimer (refreshMilliseconds);
}

PedalSkinComponent::~PedalSkinComponent() = default;

void PedalSkinComponent::addKnob (const KnobSpec& spec)
{
    const auto radius = definition.knobRadius;
    auto picture =
        skinImage.isValid()
            ? skinImage.getClippedImage ({spec.x - radius, spec.y - radius, 2 * radius, 2 * radius})
            : juce::Image();

    auto* knob =
        knobSprites.add (new KnobSprite (std::move (picture), spec.sweepDegrees, spec.offsetDegrees));
    addAndMakeVisible (knob);

    // The attachment binds nothing when the parameter is missing; the knob then turns on its own.
    knobAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        apvts, parameterIdPrefix + spec.parameterId, *knob));
}

void PedalSkinComponent::addFootSwitch (const FootSwitchSpec& spec)
{
    ledValues.push_back (findRawValue (spec.parameterId));
    auto* area = footSwitchAreas.add (new FootSwitchArea());
    area->onClick = [this, parameterId = parameterIdPrefix + spec.parameterId]
    { toggleParameter (parameterId); };
    addAndMakeVisible (area);
}

void PedalSkinComponent::addModeSwitch (const ModeSwitchSpec& spec)
{
    leverImages.push_back (juce::ImageCache::getFromMemory (spec.imageData, spec.imageSize));
    leverValues.push_back (findRawValue (spec.parameterId));

    auto* area = modeSwitchAreas.add (new ModeSwitchArea());
    area->numPositions = spec.frameCount;
    area->onChange = [this, parameterId = parameterIdPrefix + spec.parameterId] (int position)
    { selectChoice (parameterId, position); };
    addAndMakeVisible (area);
}

void PedalSkinComponent::toggleParameter (const juce::String& parameterId)
{
    if (auto* parameter = apvts.getParameter (parameterId))
        parameter->setValueNotifyingHost (parameter->getValue() > offThreshold ? 0.0f : 1.0f);
}

void PedalSkinComponent::selectChoice (const juce::String& parameterId, int position)
{
    if (auto* parameter = apvts.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (position)));
        parameter->endChangeGesture();
    }
}

const std::atomic<float>* PedalSkinComponent::findRawValue (const juce::String& parameterId) const
{
    return apvts.getRawParameterValue (parameterIdPrefix + parameterId);
}

float PedalSkinComponent::getScale() const
{
    return static_cast<float> (getWidth()) / static_cast<float> (definition.skinCrop.getWidth());
}

juce::Point<float> PedalSkinComponent::toComponent (int skinX, int skinY) const
{
    const auto scale = getScale();
    return {static_cast<float> (skinX - definition.skinCrop.getX()) * scale,
            static_cast<float> (skinY - definition.skinCrop.getY()) * scale};
}

juce::Rectangle<int> PedalSkinComponent::squareAround (int skinX, int skinY, int radius) const
{
    const auto scale = getScale();
    const auto r = static_cast<float> (radius);
    const auto centre = toComponent (skinX, skinY);
    const auto side = juce::roundToInt ((r + r) * scale);

    return {juce::roundToInt (centre.x - r * scale), juce::roundToInt (centre.y - r * scale), side, side};
}

juce::Rectangle<int> PedalSkinComponent::toComponent (juce::Rectangle<int> skinArea) const
{
    const auto scale = getScale();
    const auto origin = toComponent (skinArea.getX(), skinArea.getY());

    return {juce::roundToInt (origin.x), juce::roundToInt (origin.y),
            juce::roundToInt (static_cast<float> (skinArea.getWidth()) * scale),
            juce::roundToInt (static_cast<float> (skinArea.getHeight()) * scale)};
}

void PedalSkinComponent::resized()
{
    for (size_t i = 0; i < definition.knobs.size(); ++i)
    {
        const auto& spec = definition.knobs[i];
        knobSprites[static_cast<int> (i)]->setBounds (squareAround (spec.x, spec.y, definition.knobRadius));
    }

    for (size_t i = 0; i < definition.footSwitches.size(); ++i)
    {
        const auto& spec = definition.footSwitches[i];
        footSwitchAreas[static_cast<int> (i)]->setBounds (squareAround (spec.x, spec.y, spec.radius));
    }

    for (size_t i = 0; i < definition.modeSwitches.size(); ++i)
        modeSwitchAreas[static_cast<int> (i)]->setBounds (toComponent (definition.modeSwitches[i].hitArea));
}

PedalSkinComponent::LedOverlay PedalSkinComponent::getLedOverlay (const FootSwitchSpec& spec) const
{
    LedOverlay overlay;
    overlay.centre = toComponent (spec.ledX, spec.ledY);
    overlay.glowRadius = static_cast<float> (spec.ledGlowRadius) * getScale();
    overlay.coreRadius = spec.ledRadius >= 1 ? static_cast<float> (spec.ledRadius) * getScale()
                                             : defaultCoreToGlow * overlay.glowRadius;
    overlay.rimThickness = juce::jmax (rimThicknessPerCoreRadius * overlay.coreRadius, thinnestRim);
    return overlay;
}

juce::Rectangle<int> PedalSkinComponent::getLeverFrameBounds (const ModeSwitchSpec& spec) const
{
    return toComponent (spec.frameArea);
}

void PedalSkinComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    paintSkin (g);

    // The state is taken once and drawn from, so that the timer compares with exactly what was
    // drawn. Only a paint of the whole component counts as showing it: one clipped to a knob that
    // repainted itself may leave an LED or a lever that changed meanwhile as it was.
    const auto overlays = currentOverlayState();
    if (g.getClipBounds().contains (getLocalBounds()))
        paintedOverlays = overlays;

    for (size_t i = 0; i < definition.footSwitches.size(); ++i)
        if (overlays.ledUnlit[i])
            paintUnlitLed (g, definition.footSwitches[i]);

    for (size_t i = 0; i < definition.modeSwitches.size(); ++i)
        paintLever (g, definition.modeSwitches[i], leverImages[i], overlays.leverFrame[i]);
}

PedalSkinComponent::OverlayState PedalSkinComponent::currentOverlayState() const
{
    OverlayState state;
    state.ledUnlit.reserve (definition.footSwitches.size());
    state.leverFrame.reserve (definition.modeSwitches.size());

    for (size_t i = 0; i < definition.footSwitches.size(); ++i)
        state.ledUnlit.push_back (isLedUnlit (i));

    for (size_t i = 0; i < definition.modeSwitches.size(); ++i)
        state.leverFrame.push_back (leverFrame (i));

    return state;
}

bool PedalSkinComponent::overlaysDifferFromLastPaint() const
{
    // Compared in place: the check runs 20 times a second for as long as the window is open.
    if (paintedOverlays.ledUnlit.size() != definition.footSwitches.size() ||
        paintedOverlays.leverFrame.size() != definition.modeSwitches.size())
        return true;

    for (size_t i = 0; i < definition.footSwitches.size(); ++i)
        if (isLedUnlit (i) != paintedOverlays.ledUnlit[i])
            return true;

    for (size_t i = 0; i < definition.modeSwitches.size(); ++i)
        if (leverFrame (i) != paintedOverlays.leverFrame[i])
            return true;

    return false;
}

bool PedalSkinComponent::isLedUnlit (size_t footSwitchIndex) const
{
    const auto* value = ledValues[footSwitchIndex];
    return value != nullptr && value->load() < offThreshold;
}

int PedalSkinComponent::leverFrame (size_t leverIndex) const
{
    const auto& lever = definition.modeSwitches[leverIndex];
    const auto* value = leverValues[leverIndex];
    if (leverImages[leverIndex].isNull() || value == nullptr)
        return -1;

    const auto rounded = juce::roundToInt (value->load());
    return rounded < 0 ? 0 : juce::jmin (rounded, lever.frameCount - 1);
}

void PedalSkinComponent::drawCroppedSkin (juce::Graphics& g) const
{
    const auto& crop = definition.skinCrop;
    g.drawImage (skinImage, 0, 0, getWidth(), getHeight(), crop.getX(), crop.getY(), crop.getWidth(),
                 crop.getHeight());
}

void PedalSkinComponent::resampleSkin (juce::Rectangle<int> deviceBounds, float deviceScale)
{
    // Resampled through the same transform the context would apply, so that every device pixel is
    // the one that drawing the skin straight into the context gives.
    scaledSkin = juce::Image (juce::Image::RGB, deviceBounds.getWidth(), deviceBounds.getHeight(), true);
    scaledSkinScale = deviceScale;

    juce::Graphics cacheGraphics (scaledSkin);
    cacheGraphics.addTransform (juce::AffineTransform::scale (deviceScale));
    cacheGraphics.fillAll (juce::Colours::black);
    cacheGraphics.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawCroppedSkin (cacheGraphics);
}

void PedalSkinComponent::paintSkin (juce::Graphics& g)
{
    // Resampling the whole skin 20 times a second would be most of the paint's cost, so the skin
    // is kept resampled at the size of the device pixels the component covers and copied one
    // device pixel per pixel; it is only resampled again when the size or the display scale changes.
    // (Where the component's origin falls between device pixels the context resamples the copy.)
    const auto deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto deviceBounds = getLocalBounds() * deviceScale;
    if (skinImage.isNull() || deviceBounds.isEmpty())
        return;

    if (scaledSkin.getBounds() != deviceBounds || !juce::exactlyEqual (scaledSkinScale, deviceScale))
        resampleSkin (deviceBounds, deviceScale);

    juce::Graphics::ScopedSaveState unscaled (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / deviceScale));
    g.drawImageAt (scaledSkin, 0, 0);
}

void PedalSkinComponent::paintUnlitLed (juce::Graphics& g, const FootSwitchSpec& footSwitch) const
{
    const auto led = getLedOverlay (footSwitch);
    const auto glow = juce::Colour (footSwitch.ledGlowColour);
    const auto edge = led.centre.translated (led.glowRadius, 0.0f);

    juce::ColourGradient gradient (glow, led.centre, glow.withAlpha (static_cast<juce::uint8> (0)), edge,
                                   true);
    gradient.addColour (ledSolidProportion, glow);
    g.setGradientFill (gradient);
    g.fillEllipse (
        juce::Rectangle<float> (2.0f * led.glowRadius, 2.0f * led.glowRadius).withCentre (led.centre));

    const auto core = juce::Colour (footSwitch.ledColour);
    if (core.getAlpha() == 0)
        return;

    const auto coreBounds =
        juce::Rectangle<float> (2.0f * led.coreRadius, 2.0f * led.coreRadius).withCentre (led.centre);
    g.setColour (core);
    g.fillEllipse (coreBounds);
    g.setColour (rimColourFor (core));
    g.drawEllipse (coreBounds, led.rimThickness);
}

void PedalSkinComponent::paintLever (juce::Graphics& g, const ModeSwitchSpec& lever, const juce::Image& strip,
                                     int frame) const
{
    if (frame < 0)
        return;

    const auto destination = getLeverFrameBounds (lever);

    g.drawImage (strip, destination.getX(), destination.getY(), destination.getWidth(),
                 destination.getHeight(), 0, frame * lever.frameArea.getHeight(), lever.frameArea.getWidth(),
                 lever.frameArea.getHeight());
}

void PedalSkinComponent::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        presetMenu.show (event.getScreenPosition());
}

void PedalSkinComponent::timerCallback()
{
    // Repainting the whole pedal 20 times a second would cost an idle window several percent of a
    // core; the knobs repaint themselves as their parameters move, and a resize repaints anyway.
    if (overlaysDifferFromLastPaint())
        repaint();
}
