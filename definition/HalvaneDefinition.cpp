#include "definition/HalvaneDefinition.h"

#include "definition/HalvaneFactoryPresets.h"
#include "engine/HalvaneDSP.h"

#include <BinaryData.h>

namespace
{
constexpr float knobSweepDegrees = 300.0f;

std::vector<KnobSpec> makeKnobs()
{
    return {
        {"field", 245, 210, knobSweepDegrees, 0.0f}, {"current", 432, 210, knobSweepDegrees, 0.0f},
        {"flux", 625, 210, knobSweepDegrees, 0.0f},  {"induction", 817, 211, knobSweepDegrees, 0.0f},
        {"mix", 1010, 211, knobSweepDegrees, 0.0f},
    };
}

FootSwitchSpec makeFootSwitch()
{
    FootSwitchSpec spec;
    spec.parameterId = "active";
    spec.x = 630;
    spec.y = 829;
    spec.radius = 70;
    spec.ledX = 625;
    spec.ledY = 736;
    spec.ledGlowRadius = 42;
    spec.ledGlowColour = 0xff2e1905;
    spec.ledColour = 0xff4a2606;
    spec.ledRadius = 14;
    return spec;
}

ModeSwitchSpec makeModeSwitch()
{
    ModeSwitchSpec spec;
    spec.parameterId = "mode";
    spec.hitArea = {900, 335, 210, 126};
    spec.frameArea = {900, 335, 100, 130};
    spec.imageData = BinaryData::lever_png;
    spec.imageSize = BinaryData::lever_pngSize;
    spec.frameCount = 3;
    return spec;
}

std::vector<ParameterSpec> makeParameters()
{
    return {
        {"field", "Field", 0.5f, false, {}},
        {"current", "Current", 0.5f, false, {}},
        {"flux", "Flux", 0.5f, false, {}},
        {"induction", "Induction", 0.5f, false, {}},
        {"mix", "Mix", 0.5f, false, {}},
        {"mode", "Mode", 0.0f, false, juce::StringArray{"Coil", "Dynamo", "Generator"}},
        {"active", "Active", 1.0f, true, {}},
    };
}
} // namespace

PedalDefinition makeDefinition()
{
    PedalDefinition definition;
    definition.id = "halvane";
    definition.name = "Halvane";
    definition.skinImageData = BinaryData::skin_png;
    definition.skinImageSize = BinaryData::skin_pngSize;
    definition.skinCrop = {65, 15, 1120, 1190};
    definition.knobRadius = 61;
    definition.knobs = makeKnobs();
    definition.footSwitches = {makeFootSwitch()};
    definition.modeSwitches = {makeModeSwitch()};
    definition.editorWidth = 640;
    definition.parameters = makeParameters();
    definition.activeParameterId = "active";
    definition.stereoOnly = false;
    definition.presets = makeFactoryPresets();
    definition.createDSP = []() -> std::unique_ptr<PedalDSP> { return std::make_unique<HalvaneDSP>(); };
    return definition;
}
