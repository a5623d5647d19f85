#include "definition/HalvaneDefinition.h"
#include "engine/HalvaneDSP.h"

#include "PresetTable.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <set>

namespace
{
// The engine takes the parameters by index: the definition must list them in the order of its
// slots, with the defaults the engine starts from.
TEST (HalvaneDefinitionValues, ParametersAreTheEngineSlotsInOrder)
{
    const auto definition = makeDefinition();
    ASSERT_EQ (definition.parameters.size(), static_cast<size_t> (ParameterIntake::numParameters));

    const ParameterIntake freshEngine;
    for (int i = 0; i < ParameterIntake::numParameters; ++i)
    {
        const auto& spec = definition.parameters[static_cast<size_t> (i)];
        EXPECT_EQ (spec.defaultValue, freshEngine.slot (i)) << spec.id;
        EXPECT_EQ (spec.choices.isEmpty(), i != ParameterIntake::modeSlot) << spec.id;
    }
    EXPECT_EQ (definition.parameters[ParameterIntake::modeSlot].choices.size(),
               static_cast<int> (HalvaneDSP::modeVoicings.size()));
    EXPECT_EQ (definition.parameters.back().id, definition.activeParameterId);
    EXPECT_TRUE (definition.parameters.back().isToggle);
}

// Every control of the skin works one parameter of its kind, no parameter has two controls, and
// every control lies on the part of the skin the editor shows.
TEST (HalvaneDefinitionValues, EveryControlWorksItsOwnParameterOnTheVisibleSkin)
{
    const auto definition = makeDefinition();
    std::map<juce::String, const ParameterSpec*> specs;
    for (const auto& spec : definition.parameters)
        EXPECT_TRUE (specs.emplace (spec.id, &spec).second) << "two parameters " << spec.id;

    std::set<juce::String> controlled;
    auto control = [&] (const juce::String& id, juce::Point<int> at) -> const ParameterSpec*
    {
        EXPECT_TRUE (controlled.insert (id).second) << "two controls for " << id;
        EXPECT_TRUE (definition.skinCrop.contains (at)) << id << " at " << at.toString();
        const auto found = specs.find (id);
        return found == specs.end() ? nullptr : found->second;
    };

    for (const auto& knob : definition.knobs)
    {
        const auto* spec = control (knob.parameterId, {knob.x, knob.y});
        ASSERT_NE (spec, nullptr) << knob.parameterId;
        EXPECT_TRUE (spec->choices.isEmpty() && !spec->isToggle) << knob.parameterId;
    }
    for (const auto& footSwitch : definition.footSwitches)
    {
        const auto* spec = control (footSwitch.parameterId, {footSwitch.x, footSwitch.y});
        ASSERT_NE (spec, nullptr) << footSwitch.parameterId;
        EXPECT_TRUE (spec->isToggle) << footSwitch.parameterId;
        EXPECT_TRUE (definition.skinCrop.contains (juce::Point<int> (footSwitch.ledX, footSwitch.ledY)));
    }
    for (const auto& lever : definition.modeSwitches)
    {
        const auto* spec = control (lever.parameterId, lever.hitArea.getCentre());
        ASSERT_NE (spec, nullptr) << lever.parameterId;
        EXPECT_EQ (lever.frameCount, spec->choices.size()) << lever.parameterId;
    }
    EXPECT_EQ (controlled.size(), specs.size()) << "a parameter without a control";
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

TEST (HalvaneDefinitionValues, PresetsAreThePresetTablesRowsWithEveryParameterSet)
{
    const auto table = PresetTable::readFile (HALVANE_PRESET_TABLE);
    const auto definition = makeDefinition();
    ASSERT_EQ (definition.presets.size(), table.size());

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        const auto& preset = definition.presets[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (preset.name, juce::String (row.name));
        EXPECT_EQ (preset.group, juce::String (PresetTable::modeTitles[static_cast<size_t> (row.mode)]));

        std::map<juce::String, float> expected{{"mode", static_cast<float> (row.mode)}, {"active", 1.0f}};
        for (const auto& [id, value] : row.knobs())
            expected[id] = value;
        ASSERT_EQ (preset.values.size(), definition.parameters.size());
        for (size_t p = 0; p < definition.parameters.size(); ++p)
        {
            EXPECT_EQ (preset.values[p].first, definition.parameters[p].id) << "in the parameters' order";
            EXPECT_FLOAT_EQ (preset.values[p].second, expected[preset.values[p].first])
                << preset.values[p].first;
        }
    }
}
} // namespace
