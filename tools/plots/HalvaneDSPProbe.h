#pragma once

#include "engine/HalvaneDSP.h"

/** Read access to the engine's coils, which steer the voices' delay times. */
class HalvaneDSPProbe
{
public:
    explicit HalvaneDSPProbe (const HalvaneDSP& dsp);

    /** The delay voice k reads at, in milliseconds, as its coil's flux sets it. */
    float delayMs (int mode, int voice) const;

private:
    const HalvaneDSP& engine;
};
