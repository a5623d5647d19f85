#pragma once

#include "definition/PedalDefinition.h"
#include "editor/FootSwitchArea.h"
#include "editor/KnobSprite.h"
#include "editor/ModeSwitchArea.h"
#include "editor/PresetMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The whole visible pedal: the cropped skin image stretched over the component, one control per
    control record of the definition placed over its spot in the image, and the two overlays that
    depend on parameters (the unlit LED and the lever handle). Those overlays are read afresh on
    every paint. Every 50 ms the component compares what they would show now with what its last
    paint showed and repaints only when that differs, so that they follow any change, the host's
    automation included, and an idle window paints nothing. */
class PedalSkinComponent : public juce::Component, public juce::Timer
{
public:
    /** Where the unlit LED of a foot switch is drawn, in component pixels. */
    struct LedOverlay
    {
        juce::Point<float> centre;
        float glowRadius = 0.0f;
        float coreRadius = 0.0f;
        float rimThickness = 0.0f;
    };

    PedalSkinComponent (PedalDefinition pedalDefinition, juce::AudioProcessorValueTreeState& state,
                        juce::String idPrefix);
    ~PedalSkinComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The platform's pop-up click on the pedal outside its controls opens the preset menu. */
    void mouseDown (const juce::MouseEvent& event) override;

    PresetMenu& getPresetMenu() noexcept { return presetMenu; }

    /** Skin pixels to component pixels: component width / crop width. */
    float getScale() const;
    LedOverlay getLedOverlay (const FootSwitchSpec& spec) const;
    juce::Rectangle<int> getLeverFrameBounds (const ModeSwitchSpec& spec) const;

    void timerCallback() override;

    /** What the parameter-driven overlays show: per foot switch whether its LED is unlit, per
        lever the frame its handle is drawn from (-1 when it draws none). */
    struct OverlayState
    {
        std::vector<bool> ledUnlit;
        std::vector<int> leverFrame;

        bool operator== (const OverlayState& other) const
        {
            return ledUnlit == other.ledUnlit && leverFrame == other.leverFrame;
        }
        bool operator!= (const OverlayState& other) const { return !(*this == other); }
    };

    /** The overlays as the parameters' values would paint them now. */
    OverlayState currentOverlayState() const;

private:
    void addKnob (const KnobSpec& spec);
    void addFootSwitch (const FootSwitchSpec& spec);
    void addModeSwitch (const ModeSwitchSpec& spec);

    void toggleParameter (const juce::String& parameterId);
    void selectChoice (const juce::String& parameterId, int position);
    const std::atomic<float>* findRawValue (const juce::String& parameterId) const;

    juce::Point<float> toComponent (int skinX, int skinY) const;
    juce::Rectangle<int> squareAround (int skinX, int skinY, int radius) const;
    juce::Rectangle<int> toComponent (juce::Rectangle<int> skinArea) const;

    void drawCroppedSkin (juce::Graphics& g) const;
    void resampleSkin (juce::Rectangle<int> deviceBounds, float deviceScale);
    void paintSkin (juce::Graphics& g);
    bool isLedUnlit (size_t footSwitchIndex) const;
    int leverFrame (size_t leverIndex) const;
    bool overlaysDifferFromLastPaint() const;
    void paintUnlitLed (juce::Graphics& g, const FootSwitchSpec& footSwitch) const;
    void paintLever (juce::Graphics& g, const ModeSwitchSpec& lever, const juce::Image& strip,
                     int frame) const;

    PedalDefinition definition;
    juce::AudioProcessorValueTreeState& apvts;
    juce::String parameterIdPrefix;
    juce::Image skinImage;
    juce::OwnedArray<KnobSprite> knobSprites;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> knobAttachments;
    juce::OwnedArray<FootSwitchArea> footSwitchAreas;
    juce::OwnedArray<ModeSwitchArea> modeSwitchAreas;
    std::vector<juce::Image> leverImages;
    std::vector<const std::atomic<float>*> ledValues;   // per foot switch; null without its parameter
    std::vector<const std::atomic<float>*> leverValues; // per lever; null without its parameter
    juce::Image scaledSkin;       // the cropped skin resampled to the device pixels of the current size
    float scaledSkinScale = 0.0f; // device pixels per component pixel when scaledSkin was resampled
    OverlayState paintedOverlays; // what the last paint drew; empty before the first
    PresetMenu presetMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalSkinComponent)
};
