#pragma once

#include "definition/PedalDefinition.h"

#include <vector>

/** Halvane's factory presets, in the order of presets/factory-presets.txt, which the build turns
    into this function's source. */
std::vector<PresetSpec> makeFactoryPresets();
