#include "definition/HalvaneDefinition.h"
#include "engine/HalvaneDSP.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
TEST (PedalDefinitionRecord, DefaultsAreTheDeclaredOnes)
{
    const PedalDefinition definition;
    EXPECT_EQ (definition.knobRadius, 70);
    EXPECT_EQ (definition.editorWidth, 453);
    EXPECT_FALSE (definition.stereoOnly);
    EXPECT_TRUE (definition.id.isEmpty() && definition.name.isEmpty() &&
                 definition.activeParameterId.isEmpty());
    EXPECT_EQ (definition.skinImageData, nullptr);
    EXPECT_EQ (definition.skinImageSize, 0);
    EXPECT_TRUE (definition.skinCrop.isEmpty() && definition.skinCrop.getPosition().isOrigin());
    EXPECT_TRUE (definition.knobs.empty() && definition.footSwitches.empty() &&
                 definition.modeSwitches.empty());
    EXPECT_TRUE (definition.parameters.empty());
    EXPECT_FALSE (definition.createDSP);

    const ModeSwitchSpec lever;
    EXPECT_EQ (lever.frameCount, 3);
    EXPECT_EQ (lever.imageData, nullptr);
    EXPECT_EQ (lever.imageSize, 0);
}

TEST (HalvaneDefinitionValues, IdentityGeometryAndSwitches)
{
    const auto definition = makeDefinition();
    EXPECT_EQ (definition.id, "halvane");
    EXPECT_EQ (definition.name, "Halvane");
    EXPECT_EQ (definition.skinCrop, juce::Rectangle<int> (65, 15, 1120, 1190));
    EXPECT_EQ (definition.knobRadius, 61);
    EXPECT_EQ (definition.editorWidth, 640);
    EXPECT_EQ (definition.activeParameterId, "active");
    EXPECT_FALSE (definition.stereoOnly);

    ASSERT_EQ (definition.footSwitches.size(), 1u);
    const auto& foot = definition.footSwitches[0];
    EXPECT_EQ (foot.parameterId, "active");
    EXPECT_EQ (std::make_tuple (foot.x, foot.y, foot.radius), std::make_tuple (630, 829, 70));
    EXPECT_EQ (std::make_tuple (foot.ledX, foot.ledY, foot.ledGlowRadius, foot.ledRadius),
               std::make_tuple (625, 736, 42, 14));
    EXPECT_EQ (foot.ledGlowColour, 0xff2e1905u);
    EXPECT_EQ (foot.ledColour, 0xff4a2606u);

    ASSERT_EQ (definition.modeSwitches.size(), 1u);
    const auto& lever = definition.modeSwitches[0];
    EXPECT_EQ (lever.parameterId, "mode");
    EXPECT_EQ (lever.hitArea, juce::Rectangle<int> (900, 335, 210, 126));
    EXPECT_EQ (lever.frameArea, juce::Rectangle<int> (900, 335, 100, 130));
    EXPECT_EQ (lever.frameCount, 3);
}

TEST (HalvaneDefinitionValues, KnobsInOrder)
{
    struct Knob
    {
        const char* id;
        int x, y;
    };
    const Knob expected[] = {{"field", 245, 210},
                             {"current", 432, 210},
                             {"flux", 625, 210},
                             {"induction", 817, 211},
                             {"mix", 1010, 211}};

    const auto definition = makeDefinition();
    ASSERT_EQ (definition.knobs.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& knob = definition.knobs[i];
        EXPECT_EQ (knob.parameterId, expected[i].id);
        EXPECT_EQ (knob.x, expected[i].x);
        EXPECT_EQ (knob.y, expected[i].y);
        EXPECT_EQ (knob.sweepDegrees, 300.0f);
        EXPECT_EQ (knob.offsetDegrees, 0.0f);
    }
}

TEST (HalvaneDefinitionValues, ParametersInEngineOrder)
{
    struct Parameter
    {
        const char* id;
        const char* name;
        float defaultValue;
        bool isToggle;
        juce::StringArray choices;
    };
    const Parameter expected[] = {
        {"field", "Field", 0.5f, false, {}}, {"current", "Current", 0.5f, false, {}},
        {"flux", "Flux", 0.5f, false, {}},   {"induction", "Induction", 0.5f, false, {}},
        {"mix", "Mix", 0.5f, false, {}},     {"mode", "Mode", 0.0f, false, {"Coil", "Dynamo", "Generator"}},
        {"active", "Active", 1.0f, true, {}}};

    const auto definition = makeDefinition();
    ASSERT_EQ (definition.parameters.size(), std::size (expected));
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& spec = definition.parameters[i];
        EXPECT_EQ (spec.id, expected[i].id) << i;
        EXPECT_EQ (spec.name, expected[i].name) << i;
        EXPECT_EQ (spec.defaultValue, expected[i].defaultValue) << i;
        EXPECT_EQ (spec.isToggle, expected[i].isToggle) << i;
        EXPECT_EQ (spec.choices, expected[i].choices) << i;
    }
}

// The sizes come from the embedding, and the images have the pixel sizes and formats the
// editor relies on.
TEST (HalvaneDefinitionValues, ImagesPointAtTheEmbeddedFiles)
{
    const auto definition = makeDefinition();
    EXPECT_EQ (definition.skinImageData, BinaryData::skin_png);
    EXPECT_EQ (definition.skinImageSize, BinaryData::skin_pngSize);
    EXPECT_EQ (definition.modeSwitches[0].imageData, BinaryData::lever_png);
    EXPECT_EQ (definition.modeSwitches[0].imageSize, BinaryData::lever_pngSize);

    juce::PNGImageFormat png;
    juce::MemoryInputStream skinStream (definition.skinImageData,
                                        static_cast<size_t> (definition.skinImageSize), false);
    const auto skin = png.decodeImage (skinStream);
    EXPECT_EQ (skin.getBounds(), juce::Rectangle<int> (0, 0, 1254, 1254));
    EXPECT_FALSE (skin.hasAlphaChannel());

    const auto& lever = definition.modeSwitches[0];
    juce::MemoryInputStream leverStream (lever.imageData, static_cast<size_t> (lever.imageSize), false);
    const auto strip = png.decodeImage (leverStream);
    EXPECT_EQ (strip.getWidth(), lever.frameArea.getWidth());
    EXPECT_EQ (strip.getHeight(), lever.frameCount * lever.frameArea.getHeight());
    EXPECT_TRUE (strip.hasAlphaChannel());
}

TEST (HalvaneDefinitionValues, EveryCallGivesAnIndependentValueWithItsOwnFactory)
{
    auto first = makeDefinition();
    const auto second = makeDefinition();

    auto engineA = first.createDSP();
    auto engineB = second.createDSP();
    ASSERT_NE (engineA, nullptr);
    ASSERT_NE (engineB, nullptr);
    EXPECT_NE (engineA.get(), engineB.get());
    EXPECT_NE (dynamic_cast<HalvaneDSP*> (engineA.get()), nullptr);

    first.parameters[0].name = "Changed";
    first.knobs.clear();
    EXPECT_EQ (second.parameters[0].name, "Field");
    EXPECT_EQ (second.knobs.size(), 5u);

    const auto copy = second;
    EXPECT_EQ (copy.skinImageData, second.skinImageData) << "copies share the image bytes";
    EXPECT_NE (copy.createDSP().get(), nullptr);
}
} // namespace
