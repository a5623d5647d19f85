#include "EditorFixture.h"
#include "MouseDriver.h"

namespace
{
const juce::Point<int> leverCentreAtFullSize{885, 385};
const juce::Colour leverColour{0xffd02020};

class DegradedDefinitionTest : public EditorFixture
{
protected:
    PedalDefinition withSolidLever()
    {
        auto definition = makeDefinition();
        artwork.useSolidLeverFrames (definition, {leverColour, leverColour, leverColour});
        return definition;
    }

    static bool isTransparent (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }
};

TEST_F (DegradedDefinitionTest, ControlsWithoutTheirParameterAreShownButDoNothing)
{
    auto definition = withSolidLever();
    definition.knobs[0].parameterId = "absent";
    definition.footSwitches[0].parameterId = "absent";
    definition.modeSwitches[0].parameterId = "absent";
    openAtFullSize (definition);
    setPlainValue ("active", 0.0f);

    const auto image = snapshot();
    const auto skinImage = decodedSkin();
    EXPECT_EQ (image.getPixelAt (ledAtFullSize.x, ledAtFullSize.y), skinImage.getPixelAt (625, 736))
        << "no LED";
    EXPECT_EQ (image.getPixelAt (leverCentreAtFullSize.x, leverCentreAtFullSize.y),
               skinImage.getPixelAt (950, 400))
        << "no lever handle";

    showOnScreen();
    MouseDriver mouse (*editor);
    const auto values = [this]
    {
        std::vector<float> all;
        for (const auto& spec : processor->definition.parameters)
            all.push_back (plainValue (spec.id));
        return all;
    };
    const auto before = values();

    mouse.click (footSwitch().getBounds().getCentre());
    mouse.pause();
    mouse.click (modeSwitch().getBounds().getCentre().translated (0, 40));
    mouse.pause();
    const auto knobCentre = knob (0).getBounds().getCentre();
    const auto knobValue = knob (0).getValue();
    mouse.press (knobCentre);
    mouse.dragTo (knobCentre.translated (0, -60));
    mouse.release (knobCentre.translated (0, -60));
    mouse.pause();

    EXPECT_NE (knob (0).getValue(), knobValue) << "the unbound knob still turns";
    EXPECT_EQ (values(), before) << "but no parameter changes";

    mouse.doubleClick (knobCentre);
    EXPECT_DOUBLE_EQ (knob (0).getValue(), 0.5);
}

TEST_F (DegradedDefinitionTest, UndecodableSkinLeavesBlackWithWorkingOverlaysAndControls)
{
    auto definition = withSolidLever();
    artwork.useUndecodableSkin (definition);
    openAtFullSize (definition);
    setPlainValue ("active", 0.0f);

    const auto image = snapshot();
    const auto black = juce::Colour (0xff000000);
    EXPECT_EQ (image.getPixelAt (5, 5), black);
    EXPECT_EQ (image.getPixelAt (180, 195), black) << "the field knob draws nothing";
    EXPECT_EQ (image.getPixelAt (560, 900), black);
    EXPECT_EQ (image.getPixelAt (ledAtFullSize.x, ledAtFullSize.y), juce::Colour (0xff4a2606));
    EXPECT_EQ (image.getPixelAt (leverCentreAtFullSize.x, leverCentreAtFullSize.y), leverColour);

    auto& fieldKnob = knob (0);
    EXPECT_TRUE (isTransparent (fieldKnob.createComponentSnapshot (fieldKnob.getLocalBounds(), true, 1.0f)));

    showOnScreen();
    MouseDriver mouse (*editor);
    mouse.click (footSwitch().getBounds().getCentre());
    EXPECT_FLOAT_EQ (plainValue ("active"), 1.0f);
    const auto knobCentre = fieldKnob.getBounds().getCentre();
    mouse.press (knobCentre);
    mouse.dragTo (knobCentre.translated (0, -110));
    mouse.release (knobCentre.translated (0, -110));
    EXPECT_FLOAT_EQ (plainValue ("field"), 1.0f);
}

TEST_F (DegradedDefinitionTest, UndecodableLeverStripDrawsNoHandleButTheLeverStillSwitches)
{
    auto definition = makeDefinition();
    artwork.useUndecodableLever (definition);
    openAtFullSize (definition);
    const auto skinImage = decodedSkin();

    for (const auto mode : {0.0f, 1.0f, 2.0f})
    {
        setPlainValue ("mode", mode);
        const auto image = snapshot();
        for (const auto& offset : {juce::Point<int>{0, 0}, {0, -45}, {0, 45}})
        {
            const auto at = leverCentreAtFullSize + offset;
            EXPECT_EQ (image.getPixelAt (at.x, at.y), skinImage.getPixelAt (at.x + cropX, at.y + cropY));
        }
    }

    showOnScreen();
    MouseDriver mouse (*editor);
    mouse.click (modeSwitch().getBounds().getCentre());
    EXPECT_FLOAT_EQ (plainValue ("mode"), 1.0f);
}
} // namespace
