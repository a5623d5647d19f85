#pragma once

#include "engine/BlockConstants.h"
#include "engine/VoiceBank.h"
#include "engine/vecmath/VectorMath.h"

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

    /** Runs the cores over samples from..to - 1 of the chunk. */
    void run (const BlockConstants& k, const halvane::vecmath::VectorMath& maths, const VoiceBank::Sums& sums,
              const float* flux, int from, int to, Wet& wet) noexcept;

    /** Mixes the chunk's wet signal into the dry buffer in place; right is null for a mono buffer. */
    void mix (const halvane::vecmath::VectorMath& maths, const float* mixValues, const Wet& wet, float* left,
              float* right, int length) noexcept;

    /** The Langevin function L(z) = coth z - 1/z, with its series near 0. */
    static float langevin (float z) noexcept;

    /** The magnetic core's output for a field (level x voice sum) and a softness: unity gain
        for small fields, approaching +-0.003 x softness when driven hard. */
    static float saturateCore (float field, float softness) noexcept;

private:
    void updateMixGains (const halvane::vecmath::VectorMath& maths, float mixValue) noexcept;

    float coreLeft = 0.0f;
    float coreRight = 0.0f;
    float wetAverage = 0.0f;

    // The mix gains, kept while Mix stands still: recomputing them from the same value gives the
    // same bits.
    float cachedMix = -1.0f;
    float dryGain = 1.0f;
    float wetGain = 0.0f;
};
