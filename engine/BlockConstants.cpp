#include "engine/BlockConstants.h"

#include "engine/EngineConstants.h"
#include "engine/vecmath/ScalarMath.h"

#include <algorithm>

namespace
{
constexpr float emphasisCornerRadians = 13194.689f; // 2 pi x 2100 Hz
constexpr float envelopeSeconds = 0.008f;
constexpr float bandLimitFraction = 0.45f;
constexpr float outputGainScale = 1.4142f;
constexpr float driftRateAHz = 0.037f;
constexpr float driftRateBHz = 0.053f;
} // namespace

BlockConstants BlockConstants::make (const ModeVoicing& voicing, float modeOutputGain, double sampleRate)
{
    BlockConstants k{};
    k.fs = static_cast<float> (sampleRate);
    k.dt = 1.0f / k.fs;
    k.emphasisCoeff = 1.0f - halvane::vecmath::scalar::exp (-emphasisCornerRadians / k.fs);
    k.oneMinusEmphasis = 1.0f - k.emphasisCoeff;
    k.deemphasisDivisor = 1.0f - k.emphasisCoeff / 3.0f;
    k.envelopeCoeff = 1.0f - halvane::vecmath::scalar::exp (-1.0f / (k.fs * envelopeSeconds));
    k.bandLimitHz = bandLimitFraction * k.fs;
    k.toneCoeff = 1.0f - halvane::vecmath::scalar::exp (std::min (k.bandLimitHz, voicing.toneCutoffHz) *
                                                        -EngineConstants::twoPi / k.fs);
    k.halfVoiceCount = static_cast<float> (voicing.voiceCount) * 0.5f;
    k.outputGainBase = modeOutputGain * outputGainScale;
    k.driftStepA = driftRateAHz / k.fs;
    k.driftStepB = driftRateBHz / k.fs;

    // The pan positions are fixed per mode, so their gains are too.
    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
    {
        const float theta = (voicing.pan[v] + 1.0f) * EngineConstants::quarterPi;
        k.panLeft[v] = halvane::vecmath::scalar::cos (theta);
        k.panRight[v] = halvane::vecmath::scalar::sin (theta);
        k.rateRatio[v] = voicing.rateRatio[v];
    }

    return k;
}
