#pragma once

#include "SyntheticArtwork.h"

#include "definition/HalvaneDefinition.h"
#include "editor/PedalPluginEditor.h"
#include "processor/PedalPluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// The window at the skin's full size, where one skin pixel is one window pixel: the skin's (x, y)
// shows at (x - cropX, y - cropY).
inline constexpr int fullWidth = 1120;
inline constexpr int fullHeight = 1190;
inline constexpr int cropX = 65;
inline constexpr int cropY = 15;
inline const juce::Point<int> ledAtFullSize{625 - cropX, 736 - cropY};

/** A processor built from a definition, with its editor open on the message thread. */
class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override;

    /** Builds the processor from the definition and opens its editor through createEditor. */
    void openEditor (PedalDefinition definition = makeDefinition());
    /** Opens the editor with the window at the skin's full size (fullWidth x fullHeight). */
    void openAtFullSize (PedalDefinition definition = makeDefinition());
    void closeEditor();

    /** Puts the window on the (virtual) screen, for tests that need real mouse events or paints. */
    void showOnScreen();

    PedalSkinComponent& skin() const;
    KnobSprite& knob (int index) const;
    FootSwitchArea& footSwitch() const;
    ModeSwitchArea& modeSwitch() const;

    juce::RangedAudioParameter& parameter (const juce::String& id) const;
    /** Sets a parameter the way a host does, from its plain value. */
    void setPlainValue (const juce::String& id, float plainValue) const;
    float plainValue (const juce::String& id) const;

    /** The skin as it paints at its current size, controls included. */
    juce::Image snapshot() const;

    /** The largest difference of any colour channel between two pixels. */
    static int channelDistance (juce::Colour a, juce::Colour b);

    /** The skin image as the editor decodes it. */
    static juce::Image decodedSkin();

    SyntheticArtwork artwork;
    std::unique_ptr<PedalPluginProcessor> processor;
    std::unique_ptr<PedalPluginEditor> editor;

private:
    template <typename ChildType>
    ChildType& findChild (const juce::Component& parent, int index) const;
};
