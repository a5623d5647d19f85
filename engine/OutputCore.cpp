#include "engine/OutputCore.h"

#include "engine/EngineConstants.h"
#include "engine/vecmath/ScalarMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float saturationMagnetisation = 1710000.0f;
constexpr float coreScale = 1710000000.0f;
constexpr float langevinSeriesLimit = 0.02f;
constexpr float monoFold = 0.7071f;

bool needsTanh (float z) noexcept
{
    return std::abs (z) >= langevinSeriesLimit;
}

/** L(z), given tanh |z| wherever needsTanh (z); below the series limit it is not read. */
float langevinGivenTanh (float z, float tanhOfMagnitude) noexcept
{
    if (!needsTanh (z))
        return z / 3.0f - z * z * z / 45.0f;

    const float value = 1.0f / tanhOfMagnitude - 1.0f / std::abs (z);
    return z < 0.0f ? -value : value;
}

/** The core's drive H / a for a field (H = field x 1000) and a softness a. */
float coreDrive (float field, float softness) noexcept
{
    return field * 1000.0f / softness;
}

/** Scales Ms L(H / a) back to unity small-signal gain. */
float coreOutputScale (float softness) noexcept
{
    return softness * 3.0f / coreScale;
}
} // namespace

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

void OutputCore::run (const BlockConstants& k, const halvane::vecmath::VectorMath& maths,
                      const VoiceBank::Sums& sums, const float* flux, int from, int to, Wet& wet) noexcept
{
    // saturateCore for both channels, with the tanh calls of the chunk made over whole arrays. The
    // level and the softness only change with the weights and the Flux knob; each is worked out
    // again only when its input changes.
    ChunkLayout::ChunkValues driveLeft, driveRight, coreScales;
    ChunkLayout::ChunkValues tanhLeft, tanhRight;
    float levelInput = -1.0f;
    float level = 0.0f;
    float softnessInput = std::numeric_limits<float>::quiet_NaN();
    float softness = 0.0f;
    float scale = 0.0f;
    for (int i = from; i < to; ++i)
    {
        if (sums.weightSquareSum[i] != levelInput)
        {
            levelInput = sums.weightSquareSum[i];
            level = k.outputGainBase / std::sqrt (std::max (levelInput, 1.0f));
        }
        if (!(flux[i] == softnessInput))
        {
            softnessInput = flux[i];
            softness = ((1.0f - softnessInput) * 2.5f * (1.0f - softnessInput) + 0.12f) * 1000.0f;
            scale = coreOutputScale (softness);
        }

        wet.feedback[i] = sums.wetSum[i] / std::max (sums.weightSum[i], 1.0f);
        coreScales[i] = scale;
        driveLeft[i] = coreDrive (level * sums.left[i], softness);
        driveRight[i] = coreDrive (level * sums.right[i], softness);
    }

    // Every drive's tanh, also where the series stands in for it and the value goes unread.
    for (int i = from; i < to; ++i)
    {
        tanhLeft[i] = std::abs (driveLeft[i]);
        tanhRight[i] = std::abs (driveRight[i]);
    }
    maths.tanh (tanhLeft.data() + from, tanhLeft.data() + from, to - from);
    maths.tanh (tanhRight.data() + from, tanhRight.data() + from, to - from);

    const auto magnetisation = [] (float drive, float tanhOfMagnitude)
    { return langevinGivenTanh (drive, tanhOfMagnitude) * saturationMagnetisation; };

    for (int i = from; i < to; ++i)
    {
        const float targetLeft = coreScales[i] * magnetisation (driveLeft[i], tanhLeft[i]);
        const float targetRight = coreScales[i] * magnetisation (driveRight[i], tanhRight[i]);
        coreLeft += (targetLeft - coreLeft) * k.toneCoeff;
        coreRight += (targetRight - coreRight) * k.toneCoeff;
        wet.left[i] = coreLeft;
        wet.right[i] = coreRight;
    }

    wetAverage = wet.feedback[to - 1];
}

void OutputCore::mix (const halvane::vecmath::VectorMath& maths, const float* mixValues, const Wet& wet,
                      float* left, float* right, int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        updateMixGains (maths, mixValues[i]);

        const float dryLeft = left[i];
        if (right != nullptr)
        {
            left[i] = dryGain * dryLeft + wetGain * wet.left[i];
            right[i] = dryGain * right[i] + wetGain * wet.right[i];
        }
        else
        {
            left[i] = dryGain * dryLeft + (wet.right[i] + wet.left[i]) * monoFold * wetGain;
        }
    }
}

void OutputCore::updateMixGains (const halvane::vecmath::VectorMath& maths, float mixValue) noexcept
{
    if (mixValue == cachedMix)
        return;

    cachedMix = mixValue;
    const float phi = mixValue * EngineConstants::halfPi;
    dryGain = maths.cos (phi);
    wetGain = maths.sin (phi);
}
