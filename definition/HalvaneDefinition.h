#pragma once

#include "definition/PedalDefinition.h"

/** This pedal: Halvane, the electromagnetic chorus. Each call returns a new, independent value. */
PedalDefinition makeDefinition();
