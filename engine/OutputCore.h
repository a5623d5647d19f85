#pragma once

#include "engine/BlockConstants.h"
#include "engine/EngineConstants.h"
#include "engine/StageIsa.h"
#include "engine/VoiceBank.h"
#include "engine/vecmath/VectorMath.h"

#include <algorithm>
#include <cmath>

/** The last stage: the voice sums scaled by the sounding voices, saturated by a Langevin magnetic
    core whose softness Flux sets, low-passed at the mode's tone corner and mixed with the dry
    signal at equal power. It also keeps the wet feedback the input stage adds to the next sample. */
class OutputCore
{
public:
    /** The core's output and the feedback on each sample of one chunk. */
    struct Wet
    {
        ChunkLayout::ChunkValues left, right, feedback;
    };

    void prepare() noexcept;

    /** The feedback left by the last sample run. */
    float feedback() const noexcept { return wetAverage; }

    /** What the cores move towards on each sample of one chunk: the saturated voice sums. */
    struct Targets
    {
        ChunkLayout::ChunkValues left, right;
    };

    /** The two cores' tone low-passes. */
    struct Cores
    {
        float left, right;
    };

    /** Runs the cores over samples from..to - 1 of the chunk. */
    template <typename Isa>
    void run (const BlockConstants& k, const halvane::vecmath::VectorMath& maths, const VoiceBank::Sums& sums,
              const float* flux, int from, int to, Wet& wet) noexcept;

    /** The first part of run: the feedback and the cores' targets of samples from..to - 1. */
    template <typename Isa>
    void drive (const BlockConstants& k, const halvane::vecmath::VectorMath& maths,
                const VoiceBank::Sums& sums, const float* flux, int from, int to, Targets& targets,
                Wet& wet) noexcept;

    /** The rest of run, one sample at a time, on a copy of the cores' states, so that a caller can
        interleave it with another recurrence. */
    Cores cores() const noexcept { return {coreLeft, coreRight}; }
    void keepCores (const Cores& cores) noexcept
    {
        coreLeft = cores.left;
        coreRight = cores.right;
    }
    static HALVANE_STAGE_INLINE void stepCores (Cores& cores, const Targets& targets, int i, float toneCoeff,
                                                Wet& wet) noexcept
    {
        const auto n = static_cast<size_t> (i);
        cores.left += (targets.left[n] - cores.left) * toneCoeff;
        cores.right += (targets.right[n] - cores.right) * toneCoeff;
        wet.left[n] = cores.left;
        wet.right[n] = cores.right;
    }

    /** Mixes the chunk's wet signal into the dry buffer in place; right is null for a mono buffer. */
    template <typename Isa>
    void mix (const halvane::vecmath::VectorMath& maths, const float* mixValues, const Wet& wet, float* left,
              float* right, int length) noexcept;

    /** True when Mix stands still over the chunk at the value whose gains are kept, so that every
        sample mixes at keptDryGain and keptWetGain. */
    HALVANE_STAGE_INLINE bool mixStandsStill (const float* mixValues, int length) const noexcept
    {
        const float keptMix = cachedMix;
        int samplesAtKeptMix = 0;
        for (int i = 0; i < length; ++i)
            samplesAtKeptMix += juce::exactlyEqual (mixValues[i], keptMix) ? 1 : 0;
        return samplesAtKeptMix == length;
    }
    float keptDryGain() const noexcept { return dryGain; }
    float keptWetGain() const noexcept { return wetGain; }

    /** Sample i of a stereo and of a mono buffer, mixed at constant gains. */
    static HALVANE_STAGE_INLINE void mixStereoSample (float dry, float wetLevel, float wetLeft,
                                                      float wetRight, float* left, float* right,
                                                      int i) noexcept
    {
        left[i] = dry * left[i] + wetLevel * wetLeft;
        right[i] = dry * right[i] + wetLevel * wetRight;
    }
    static HALVANE_STAGE_INLINE void mixMonoSample (float dry, float wetLevel, float wetLeft, float wetRight,
                                                    float* left, int i) noexcept
    {
        left[i] = dry * left[i] + (wetRight + wetLeft) * monoFold * wetLevel;
    }

    /** The Langevin function L(z) = coth z - 1/z, with its series near 0. */
    static float langevin (float z) noexcept;

    /** The magnetic core's output for a field (level x voice sum) and a softness: unity gain
        for small fields, approaching +-0.003 x softness when driven hard. */
    static float saturateCore (float field, float softness) noexcept;

private:
    static constexpr float saturationMagnetisation = 1710000.0f;
    static constexpr float coreScale = 1710000000.0f;
    static constexpr float langevinSeriesLimit = 0.02f;
    static constexpr float monoFold = 0.7071f;

    static HALVANE_STAGE_INLINE bool needsTanh (float z) noexcept
    {
        return std::abs (z) >= langevinSeriesLimit;
    }

    /** L(z), given tanh |z| wherever needsTanh (z); below the series limit it is not read. */
    static HALVANE_STAGE_INLINE float langevinGivenTanh (float z, float tanhOfMagnitude) noexcept
    {
        if (!needsTanh (z))
            return z / 3.0f - z * z * z / 45.0f;

        const float value = 1.0f / tanhOfMagnitude - 1.0f / std::abs (z);
        return z < 0.0f ? -value : value;
    }

    /** The core's drive H / a for a field (H = field x 1000) and a softness a. */
    static HALVANE_STAGE_INLINE float coreDrive (float field, float softness) noexcept
    {
        return field * 1000.0f / softness;
    }

    /** Scales Ms L(H / a) back to unity small-signal gain. */
    static HALVANE_STAGE_INLINE float coreOutputScale (float softness) noexcept
    {
        return softness * 3.0f / coreScale;
    }

    template <typename Isa>
    void updateMixGains (const halvane::vecmath::VectorMath& maths, float mixValue) noexcept;

    /** Mixes samples first..first + length - 1 of the wet signal, at constant gains, into the dry
        channels starting at left and right. */
    static HALVANE_STAGE_INLINE void mixWithGains (float dry, float wetLevel, const Wet& wet, float* left,
                                                   float* right, int length, int first = 0) noexcept
    {
        const float* wetLeft = wet.left.data() + first;
        const float* wetRight = wet.right.data() + first;
        if (right != nullptr)
        {
            for (int i = 0; i < length; ++i)
                mixStereoSample (dry, wetLevel, wetLeft[i], wetRight[i], left, right, i);
        }
        else
        {
            for (int i = 0; i < length; ++i)
                mixMonoSample (dry, wetLevel, wetLeft[i], wetRight[i], left, i);
        }
    }

    float coreLeft = 0.0f;
    float coreRight = 0.0f;
    float wetAverage = 0.0f;

    // The mix gains, kept while Mix stands still: recomputing them from the same value gives the
    // same bits.
    float cachedMix = -1.0f;
    float dryGain = 1.0f;
    float wetGain = 0.0f;
};

template <typename Isa>
void OutputCore::run (const BlockConstants& k, const halvane::vecmath::VectorMath& maths,
                      const VoiceBank::Sums& sums, const float* flux, int from, int to, Wet& wet) noexcept
{
    Targets targets;
    drive<Isa> (k, maths, sums, flux, from, to, targets, wet);
    Cores running = cores();
    for (int i = from; i < to; ++i)
        stepCores (running, targets, i, k.toneCoeff, wet);
    keepCores (running);
}

template <typename Isa>
void OutputCore::drive (const BlockConstants& k, const halvane::vecmath::VectorMath& maths,
                        const VoiceBank::Sums& sums, const float* flux, int from, int to, Targets& targets,
                        Wet& wet) noexcept
{
    // saturateCore for both channels, with the tanh calls of the chunk made over whole arrays. The
    // level and the softness only change with the weights and the Flux knob; each is worked out
    // again only when its input changes.
    ChunkLayout::ChunkValues driveLeft, driveRight, coreScales;
    ChunkLayout::ChunkValues tanhLeft, tanhRight;
    ChunkLayout::ChunkValues levels;
    // The weights mostly stand still for whole chunks: then one vector test finds it, the first
    // sample's level is the level of every sample, and the rest is a fill.
    const float firstLevelInput = sums.weightSquareSum[from];
    int samplesAtFirstInput = 0;
    for (int i = from; i < to; ++i)
        samplesAtFirstInput += juce::exactlyEqual (sums.weightSquareSum[i], firstLevelInput) ? 1 : 0;
    const int levelsWorkedOut = samplesAtFirstInput == to - from ? from + 1 : to;

    float levelInput = -1.0f;
    float level = 0.0f;
    for (int i = from; i < levelsWorkedOut; ++i)
    {
        if (!juce::exactlyEqual (sums.weightSquareSum[i], levelInput))
        {
            levelInput = sums.weightSquareSum[i];
            level = k.outputGainBase / std::sqrt (std::max (levelInput, 1.0f));
        }
        levels[i] = level;
    }
    std::fill (levels.begin() + levelsWorkedOut, levels.begin() + to, level);

    // The softness is worked out again on every sample, which gives the bits of the value kept
    // (equal inputs, +0 and -0 included, give equal softnesses), so that this loop, with its
    // divisions, runs in vector lanes.
    for (int i = from; i < to; ++i)
    {
        const float softness = ((1.0f - flux[i]) * 2.5f * (1.0f - flux[i]) + 0.12f) * 1000.0f;
        wet.feedback[i] = sums.wetSum[i] / std::max (sums.weightSum[i], 1.0f);
        coreScales[i] = coreOutputScale (softness);
        driveLeft[i] = coreDrive (levels[i] * sums.left[i], softness);
        driveRight[i] = coreDrive (levels[i] * sums.right[i], softness);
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
        targets.left[i] = coreScales[i] * magnetisation (driveLeft[i], tanhLeft[i]);
        targets.right[i] = coreScales[i] * magnetisation (driveRight[i], tanhRight[i]);
    }

    wetAverage = wet.feedback[to - 1];
}

template <typename Isa>
void OutputCore::mix (const halvane::vecmath::VectorMath& maths, const float* mixValues, const Wet& wet,
                      float* left, float* right, int length) noexcept
{
    // Mix mostly stands still for whole chunks: then every sample takes the gains already kept, and
    // the loops below, with no call that might change the gains, run in vector lanes.
    if (mixStandsStill (mixValues, length))
    {
        mixWithGains (dryGain, wetGain, wet, left, right, length);
        return;
    }

    for (int i = 0; i < length; ++i)
    {
        updateMixGains<Isa> (maths, mixValues[i]);
        mixWithGains (dryGain, wetGain, wet, left + i, right != nullptr ? right + i : nullptr, 1, i);
    }
}

template <typename Isa>
void OutputCore::updateMixGains (const halvane::vecmath::VectorMath& maths, float mixValue) noexcept
{
    if (juce::exactlyEqual (mixValue, cachedMix))
        return;

    cachedMix = mixValue;
    const float phi = mixValue * EngineConstants::halfPi;
    dryGain = maths.cos (phi);
    wetGain = maths.sin (phi);
}
