#include "engine/OutputCore.h"

#include "engine/vecmath/ScalarMath.h"

#include <cmath>

void OutputCore::prepare() noexcept
{
    coreLeft = 0.0f;
    coreRight = 0.0f;
    wetAverage = 0.0f;
}

float OutputCore::langevin (float z) noexcept
{
    return langevinGivenTanh (z, needsTanh (z) ? halvane::vecmath::scalar::tanh (std::abs (z)) : 0.0f);
}

float OutputCore::saturateCore (float field, float softness) noexcept
{
    // Langevin core: H = field x 1000, M = Ms L(H / a), scaled back to unity small-signal gain.
    return coreOutputScale (softness) * (langevin (coreDrive (field, softness)) * saturationMagnetisation);
}
