#pragma once

#include "engine/ModulationModel.h"
#include "engine/VoiceLanes.h"
#include "engine/vecmath/VectorMath.h"

#include <cmath>
#include <cstring>
#include <type_traits>

/** The chorus voices: each reads the line where the modulation placed it, through its
    bucket-brigade tone pair, the expander that undoes the input's compressor and the
    de-emphasis that undoes its pre-emphasis, and is panned into the sums. */
class VoiceBank
{
public:
    /** The voices' panned and weighted sums on each sample of one chunk. */
    struct Sums
    {
        ChunkLayout::ChunkValues left, right, weightSum, weightSquareSum, wetSum;
    };

    void prepare() noexcept;

    /** Runs samples from..to - 1 of the chunk; silent voices keep their states and add nothing. */
    template <typename Isa>
    void run (const ModeVoicing& voicing, const BlockConstants& k, const halvane::vecmath::VectorMath& maths,
              const ModulationModel::VoicePlacement& placement, const DelayLine& line, int from, int to,
              Sums& sums) noexcept;

private:
    using VoiceChunk = ChunkLayout::VoiceChunk;

    static constexpr float expanderFloor = 0.0015f;
    static constexpr float expanderExponent = 0.33333334f;

    template <typename Isa>
    void filter (const ModeVoicing& voicing, const BlockConstants& k,
                 const halvane::vecmath::VectorMath& maths, const ModulationModel::VoicePlacement& placement,
                 const VoiceChunk& values, int from, int to, VoiceChunk& toneOut,
                 VoiceChunk& expanderGains) noexcept;
    template <typename Isa>
    void deemphasise (const ModeVoicing& voicing, const BlockConstants& k,
                      const ModulationModel::VoicePlacement& placement, const VoiceChunk& toneOut,
                      const VoiceChunk& expanderGains, int from, int to, VoiceChunk& shaped,
                      VoiceChunk& deemphasised) noexcept;
    template <typename Isa>
    static void sum (const ModeVoicing& voicing, const BlockConstants& k,
                     const ModulationModel::VoicePlacement& placement, const VoiceChunk& shaped,
                     const VoiceChunk& deemphasised, int from, int to, Sums& sums) noexcept;

    /** Calls body (voice count, first voice), both compile-time constants, for groups of voices
        that together make up the voicing's voices. The baseline copy runs six voices as a group
        of four and one of two in four-lane vectors, which costs less there than one float per
        voice; the other cases are one group. The voices' recurrences are independent of one
        another, so the grouping changes only the cost. The groups run one after the other, so
        the de-emphasis, whose chain of divisions is the longest, keeps its voices together. */
    template <typename Isa, typename Body>
    static HALVANE_STAGE_INLINE void forEachVoiceGroup (int voiceCount, Body&& body) noexcept
    {
        ChunkLayout::withVoiceCount (
            voiceCount,
            [&] (auto voices)
            {
                constexpr size_t count = decltype (voices)::value;
                using Whole = VoiceLanes::Lanes<Isa, count>;
                using Four = VoiceLanes::Lanes<Isa, 4>;
                if constexpr (count == 6 && VoiceLanes::blockLength<Whole> == 1 &&
                              VoiceLanes::blockLength<Four> == 4)
                {
                    body (std::integral_constant<size_t, 4>{}, std::integral_constant<size_t, 0>{});
                    body (std::integral_constant<size_t, 2>{}, std::integral_constant<size_t, 4>{});
                }
                else
                    body (voices, std::integral_constant<size_t, 0>{});
            });
    }

    /** Consecutive samples of one voice side by side: eight in the AVX2 copy, four in the
        baseline's, one where the compiler has no vectors. */
    template <typename Isa>
    struct SampleLaneChoice
    {
#if defined(__GNUC__) || defined(__clang__)
        using Type = std::conditional_t<std::is_same_v<Isa, StageIsa::Avx2>, VoiceLanes::EightLanes,
                                        VoiceLanes::FourLanes>;
#else
        using Type = float;
#endif
    };

    /** Runs body (first sample, zero) over samples from..to - 1, a block of sample lanes at a
        time and the rest one by one; zero, +0 in every lane, is a float for a single sample. */
    template <typename Isa, typename Body>
    static HALVANE_STAGE_INLINE void forSampleBlocks (int from, int to, Body&& body) noexcept
    {
        using L = typename SampleLaneChoice<Isa>::Type;
        constexpr int block = static_cast<int> (sizeof (L) / sizeof (float));
        int i = from;
        for (; i + block <= to; i += block)
            body (i, L{});
        for (; i < to; ++i)
            body (i, 0.0f);
    }

    template <typename L>
    static HALVANE_STAGE_INLINE L samplesAt (const float* samples) noexcept
    {
        L lanes;
        std::memcpy (&lanes, samples, sizeof (L));
        return lanes;
    }

    template <typename L>
    static HALVANE_STAGE_INLINE void storeSamples (const L& lanes, float* samples) noexcept
    {
        std::memcpy (samples, &lanes, sizeof (L));
    }

    /** Lane by lane: a where the voice sounds (its weight is above 0), b where it is silent. */
    template <typename L>
    static HALVANE_STAGE_INLINE L whereSounding (const L& weight, const L& a, const L& b) noexcept
    {
        if constexpr (std::is_same_v<L, float>)
            return weight > 0.0f ? a : b;
        else
        {
            L result;
            VoiceLanes::whereSounding (weight, a, b, result);
            return result;
        }
    }

    ChunkLayout::VoiceValues toneStage1{};
    ChunkLayout::VoiceValues toneStage2{};
    ChunkLayout::VoiceValues envelope{};
    ChunkLayout::VoiceValues deemphasisState{};
};

template <typename Isa>
void VoiceBank::run (const ModeVoicing& voicing, const BlockConstants& k,
                     const halvane::vecmath::VectorMath& maths,
                     const ModulationModel::VoicePlacement& placement, const DelayLine& line, int from,
                     int to, Sums& sums) noexcept
{
    // Silent voices are read too (their taps lie in the line), without a branch: the filter's
    // selects leave their reads out of every state and output.
    VoiceChunk values;
    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
        line.readChunk (placement.tapIndex[v].data(), placement.frac[v].data(), from, to, values[v].data());

    VoiceChunk toneOut, expanderGains, shaped, deemphasised;
    filter<Isa> (voicing, k, maths, placement, values, from, to, toneOut, expanderGains);
    deemphasise<Isa> (voicing, k, placement, toneOut, expanderGains, from, to, shaped, deemphasised);
    sum<Isa> (voicing, k, placement, shaped, deemphasised, from, to, sums);
}

template <typename Isa>
void VoiceBank::filter (const ModeVoicing& voicing, const BlockConstants& k,
                        const halvane::vecmath::VectorMath& maths,
                        const ModulationModel::VoicePlacement& placement, const VoiceChunk& values, int from,
                        int to, VoiceChunk& toneOut, VoiceChunk& expanderGains) noexcept
{
    // Each voice's tone pair and envelope; silent voices keep their states and give nothing.
    VoiceChunk expanderBase;
    const float envelopeCoeff = k.envelopeCoeff;
    forEachVoiceGroup<Isa> (
        voicing.voiceCount,
        [&] (auto voices, auto firstVoice)
        {
            constexpr size_t count = decltype (voices)::value;
            constexpr size_t first = decltype (firstVoice)::value;
            // Every voice in a lane of its own steps on every sample and a silent one keeps its
            // old states: a mask rather than a branch.
            using Lanes = VoiceLanes::Lanes<Isa, count>;
            Lanes tone1, tone2, follower;
            VoiceLanes::load<count, Lanes, first> (toneStage1, tone1);
            VoiceLanes::load<count, Lanes, first> (toneStage2, tone2);
            VoiceLanes::load<count, Lanes, first> (envelope, follower);
            const Lanes ones = Lanes{} + 1.0f;
            VoiceLanes::forEachSample<count, Lanes, 3, 2, first> (
                from, to, {&values, &placement.poles, &placement.weights}, {&toneOut, &expanderBase},
                [&] (int, const std::array<Lanes, 3>& in, std::array<Lanes, 2>& out)
                {
                    const Lanes& value = in[0];
                    const Lanes& pole = in[1];
                    const Lanes& weight = in[2];
                    const Lanes next1 = tone1 + (value - tone1) * (1.0f - pole);
                    const Lanes next2 = tone2 + (next1 - tone2) * (1.0f - pole);
                    Lanes magnitude;
                    VoiceLanes::absolute (next2, magnitude);
                    const Lanes nextFollower = follower + (magnitude - follower) * envelopeCoeff;
                    VoiceLanes::whereSounding (weight, next1, tone1, tone1);
                    VoiceLanes::whereSounding (weight, next2, tone2, tone2);
                    VoiceLanes::whereSounding (weight, nextFollower, follower, follower);
                    VoiceLanes::whereSounding (weight, next2, Lanes{}, out[0]);
                    // A silent voice's base is 1, which the power leaves finite and positive.
                    VoiceLanes::whereSounding (weight, nextFollower + expanderFloor, ones, out[1]);
                });
            VoiceLanes::store<count, Lanes, first> (tone1, toneStage1);
            VoiceLanes::store<count, Lanes, first> (tone2, toneStage2);
            VoiceLanes::store<count, Lanes, first> (follower, envelope);
        });

    // Every lane's power, silent voices' too, so that the calls run over whole chunks. A silent
    // voice's power is that of 1, a finite positive gain on its tone output of +0: the product is
    // +0, as it would be with a gain of 0.
    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
        maths.pow (expanderBase[v].data() + from, expanderExponent, expanderGains[v].data() + from,
                   to - from);
}

template <typename Isa>
void VoiceBank::deemphasise (const ModeVoicing& voicing, const BlockConstants& k,
                             const ModulationModel::VoicePlacement& placement, const VoiceChunk& toneOut,
                             const VoiceChunk& expanderGains, int from, int to, VoiceChunk& shaped,
                             VoiceChunk& deemphasised) noexcept
{
    // The de-emphasis is the exact inverse of the input's pre-emphasis.
    const float b = k.emphasisCoeff;
    VoiceChunk emphasisInput;
    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
    {
        for (int i = from; i < to; ++i)
        {
            const float w = expanderGains[v][i] * toneOut[v][i];
            shaped[v][i] = w;
            emphasisInput[v][i] = w * b / 1.5f;
        }
    }

    const float oneMinusEmphasis = k.oneMinusEmphasis;
    const float divisor = k.deemphasisDivisor;
    ChunkLayout::withVoiceCount (voicing.voiceCount,
                                 [&] (auto voices)
                                 {
                                     constexpr size_t count = decltype (voices)::value;
                                     // Every voice's state in a lane of its own.
                                     using Lanes = VoiceLanes::Lanes<Isa, count>;
                                     Lanes state;
                                     VoiceLanes::load<count> (deemphasisState, state);
                                     VoiceLanes::forEachSample<count, Lanes, 2, 1> (
                                         from, to, {&emphasisInput, &placement.weights}, {&deemphasised},
                                         [&] (int, const std::array<Lanes, 2>& in, std::array<Lanes, 1>& out)
                                         {
                                             out[0] = (oneMinusEmphasis * state + in[0]) / divisor;
                                             VoiceLanes::whereSounding (in[1], out[0], state, state);
                                         });
                                     VoiceLanes::store<count> (state, deemphasisState);
                                 });
}

template <typename Isa>
void VoiceBank::sum (const ModeVoicing& voicing, const BlockConstants& k,
                     const ModulationModel::VoicePlacement& placement, const VoiceChunk& shaped,
                     const VoiceChunk& deemphasised, int from, int to, Sums& sums) noexcept
{
    // The sums add the sounding voices in voice order, sample by sample, with the samples' sums
    // side by side in vector lanes. A silent voice adds +0, which leaves every sum as it is:
    // none of them can be -0, since a sum that starts at +0 and comes to 0 again comes to +0.
    ChunkLayout::withVoiceCount (
        voicing.voiceCount,
        [&] (auto voices)
        {
            constexpr size_t count = decltype (voices)::value;
            forSampleBlocks<Isa> (
                from, to,
                [&] (int i, auto zero)
                {
                    using L = decltype (zero);
                    const auto at = static_cast<size_t> (i);
                    L left = zero, right = zero, weightSum = zero, weightSquareSum = zero, wetSum = zero;
                    for (size_t v = 0; v < count; ++v)
                    {
                        const L weight = samplesAt<L> (placement.weights[v].data() + at);
                        const L out = (samplesAt<L> (deemphasised[v].data() + at) * 0.5f +
                                       samplesAt<L> (shaped[v].data() + at)) /
                                      1.5f;
                        left = left + whereSounding (weight, k.panLeft[v] * weight * out, zero);
                        right = right + whereSounding (weight, k.panRight[v] * weight * out, zero);
                        weightSum = weightSum + whereSounding (weight, weight, zero);
                        weightSquareSum = weightSquareSum + whereSounding (weight, weight * weight, zero);
                        wetSum = wetSum + whereSounding (weight, weight * out, zero);
                    }
                    storeSamples (left, sums.left.data() + at);
                    storeSamples (right, sums.right.data() + at);
                    storeSamples (weightSum, sums.weightSum.data() + at);
                    storeSamples (weightSquareSum, sums.weightSquareSum.data() + at);
                    storeSamples (wetSum, sums.wetSum.data() + at);
                });
        });
}
