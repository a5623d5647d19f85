#include "EditorFixture.h"

#include <array>

namespace
{
using Box = juce::Rectangle<int>;

struct LayoutCase
{
    int width;
    int height;
    std::array<Box, 5> knobs;
    Box footSwitch;
    Box modeSwitch;
    Box leverFrame;
    juce::Point<float> ledCentre;
    float ledGlowRadius;
    float ledCoreRadius;
    float ledRimThickness;
};

// Skin to window: subtract the crop origin (65, 15), multiply by width / 1120, round halves to even.
const LayoutCase layoutCases[] = {
    {640,
     680,
     {Box{68, 77, 70, 70}, Box{175, 77, 70, 70}, Box{285, 77, 70, 70}, Box{395, 77, 70, 70},
      Box{505, 77, 70, 70}},
     {283, 425, 80, 80},
     {477, 183, 120, 72},
     {477, 183, 57, 74},
     {320.0f, 412.0f},
     24.0f,
     8.0f,
     1.0f},
    {1120,
     1190,
     {Box{119, 134, 122, 122}, Box{306, 134, 122, 122}, Box{499, 134, 122, 122}, Box{691, 135, 122, 122},
      Box{884, 135, 122, 122}},
     {495, 744, 140, 140},
     {835, 320, 210, 126},
     {835, 320, 100, 130},
     {560.0f, 721.0f},
     42.0f,
     14.0f,
     1.68f},
};

class SkinLayoutTest : public EditorFixture, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (SkinLayoutTest, ControlsSitOverTheirSpotsInTheSkin)
{
    const auto& expected = GetParam();
    openEditor();
    editor->setSize (expected.width, expected.height);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (knob (i).getBounds(), expected.knobs[static_cast<size_t> (i)]) << "knob " << i;

    EXPECT_EQ (footSwitch().getBounds(), expected.footSwitch);
    EXPECT_EQ (modeSwitch().getBounds(), expected.modeSwitch);
    EXPECT_EQ (modeSwitch().numPositions, 3);
}

TEST_P (SkinLayoutTest, OverlaysAreScaledFromTheSkin)
{
    const auto& expected = GetParam();
    const auto definition = makeDefinition();
    openEditor (definition);
    editor->setSize (expected.width, expected.height);

    EXPECT_EQ (skin().getLeverFrameBounds (definition.modeSwitches[0]), expected.leverFrame);

    const auto led = skin().getLedOverlay (definition.footSwitches[0]);
    EXPECT_FLOAT_EQ (led.centre.x, expected.ledCentre.x);
    EXPECT_FLOAT_EQ (led.centre.y, expected.ledCentre.y);
    EXPECT_NEAR (led.glowRadius, expected.ledGlowRadius, 1.0e-4f);
    EXPECT_NEAR (led.coreRadius, expected.ledCoreRadius, 1.0e-4f);
    EXPECT_NEAR (led.rimThickness, expected.ledRimThickness, 1.0e-4f);
}

std::string sizeName (const ::testing::TestParamInfo<LayoutCase>& size)
{
    return std::to_string (size.param.width) + "x" + std::to_string (size.param.height);
}

INSTANTIATE_TEST_SUITE_P (EditorSizes, SkinLayoutTest, ::testing::ValuesIn (layoutCases), sizeName);

using LedCoreTest = EditorFixture;

TEST_F (LedCoreTest, ACoreRadiusBelowOneIsMadeFromTheGlowRadius)
{
    auto definition = makeDefinition();
    definition.footSwitches[0].ledRadius = 0;
    openAtFullSize (definition);

    EXPECT_NEAR (skin().getLedOverlay (definition.footSwitches[0]).coreRadius, 0.58f * 42.0f, 1.0e-4f);
}
} // namespace
