#include "HalvaneDSPProbe.h"

#include <algorithm>

namespace
{
// Milliseconds of delay per unit of flux per turn, and the shortest delay a voice reads.
constexpr float msPerFlux = 933.0f;
constexpr float shortestDelayMs = 1.0f;
} // namespace

HalvaneDSPProbe::HalvaneDSPProbe (const HalvaneDSP& dsp) : engine (dsp) {}

float HalvaneDSPProbe::delayMs (int mode, int voice) const
{
    const auto& voicing = HalvaneDSP::modeVoicings[static_cast<size_t> (mode)];
    const auto k = static_cast<size_t> (voice);
    return std::max (shortestDelayMs, engine.coilFlux[k] * msPerFlux + voicing.baseDelayMs[k]);
}
