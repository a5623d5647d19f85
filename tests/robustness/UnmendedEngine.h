#pragma once

#include "engine/PedalDSP.h"

#include <memory>

/** The engine compiled from its own source with the guard against non-finite input taken out,
    generated at configure time: the reference that shows what the guard changes. */
std::unique_ptr<PedalDSP> makeUnmendedEngine();

/** False when the guard's line could not be found in the source, so the copy is not unguarded. */
bool unmendedEngineDiffersFromTheEngine();
