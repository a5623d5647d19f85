#pragma once

#include "engine/BlockConstants.h"
#include "engine/DelayLine.h"
#include "engine/vecmath/VectorMath.h"

#include <cmath>
#include <limits>

/** The input's way into the line: the dry channels folded to mono, saturated together with the
    wet feedback, pre-emphasised, compressed and written, one sample per sample. */
class InputStage
{
public:
    /** What the input stage reads of one chunk. */
    struct Inputs
    {
        const float* dryLeft;
        const float* dryRight; // null for a mono buffer
        const float* flux;
        float feedbackAtStart; // the output's feedback left by the chunk before
        const float* feedback; // the output's feedback of each sample of the chunk
    };

    void prepare() noexcept;

    /** The emphasis low-pass and the compressor's envelope. */
    struct Filters
    {
        float lowpass, envelope;
    };

    /** Writes samples from..to - 1 of the chunk into the line. */
    template <typename Isa>
    void run (const ModeVoicing& voicing, const BlockConstants& k, const halvane::vecmath::VectorMath& maths,
              const Inputs& in, int from, int to, DelayLine& line) noexcept;

    /** run in three parts, so that a caller can interleave the filters' recurrences with another:
        the saturated input of samples from..to - 1, then the filters one sample at a time on a copy
        of their states, then the compressor and the line writes. */
    template <typename Isa>
    static void shape (const ModeVoicing& voicing, const halvane::vecmath::VectorMath& maths,
                       const Inputs& in, int from, int to, ChunkLayout::ChunkValues& shaped) noexcept;
    Filters filters() const noexcept { return {lowpass, envelope}; }
    void keepFilters (const Filters& filters) noexcept
    {
        lowpass = filters.lowpass;
        envelope = filters.envelope;
    }
    static HALVANE_STAGE_INLINE void stepFilters (Filters& filters, const BlockConstants& k,
                                                  const ChunkLayout::ChunkValues& shaped, int i,
                                                  ChunkLayout::ChunkValues& emphasised,
                                                  ChunkLayout::ChunkValues& compressorBase) noexcept
    {
        const auto n = static_cast<size_t> (i);
        const float y = shaped[n];
        filters.lowpass += (y - filters.lowpass) * k.emphasisCoeff;
        emphasised[n] = y * 1.5f - filters.lowpass * 0.5f;

        filters.envelope += (std::abs (emphasised[n]) - filters.envelope) * k.envelopeCoeff;
        compressorBase[n] = filters.envelope + compressorFloor;
    }
    template <typename Isa>
    static void write (const halvane::vecmath::VectorMath& maths, const ChunkLayout::ChunkValues& emphasised,
                       const ChunkLayout::ChunkValues& compressorBase, int from, int to,
                       DelayLine& line) noexcept;

private:
    static constexpr float compressorFloor = 0.003f;
    static constexpr float compressorExponent = -0.25f;

    /** A non-finite sample from upstream would stay in the line, the envelopes and the feedback
        for good; it enters as silence instead. The channels are tested, not their sum: two large
        finite samples may add up to infinity, and those pass as they are. (std::isfinite, written
        as the comparison it is, so that the compiler's vectoriser takes it.) */
    static HALVANE_STAGE_INLINE bool isFinite (float x) noexcept
    {
        return std::abs (x) <= std::numeric_limits<float>::max();
    }

    /** The saturator's input of one stereo sample, given the feedback it adds. */
    static HALVANE_STAGE_INLINE float shapedSample (const ModeVoicing& voicing, float dryLeft, float dryRight,
                                                    float flux, float feedback) noexcept
    {
        const float monoInput = (dryRight + dryLeft) * 0.5f;
        const float input = isFinite (dryLeft) & isFinite (dryRight) ? monoInput : 0.0f;
        return flux * voicing.feedbackAmount * feedback + input;
    }

    /** The same for one mono sample. */
    static HALVANE_STAGE_INLINE float shapedSample (const ModeVoicing& voicing, float dryLeft, float flux,
                                                    float feedback) noexcept
    {
        const float input = isFinite (dryLeft) ? dryLeft : 0.0f;
        return flux * voicing.feedbackAmount * feedback + input;
    }

    /** Sample i of the chunk, mono or stereo. */
    static HALVANE_STAGE_INLINE float shapedSample (const ModeVoicing& voicing, const Inputs& in, int i,
                                                    float feedback) noexcept
    {
        return in.dryRight != nullptr
                   ? shapedSample (voicing, in.dryLeft[i], in.dryRight[i], in.flux[i], feedback)
                   : shapedSample (voicing, in.dryLeft[i], in.flux[i], feedback);
    }

    float lowpass = 0.0f;
    float envelope = 0.0f;
};

template <typename Isa>
void InputStage::run (const ModeVoicing& voicing, const BlockConstants& k,
                      const halvane::vecmath::VectorMath& maths, const Inputs& in, int from, int to,
                      DelayLine& line) noexcept
{
    ChunkLayout::ChunkValues shaped, emphasised, compressorBase;
    shape<Isa> (voicing, maths, in, from, to, shaped);
    Filters running = filters();
    for (int i = from; i < to; ++i)
        stepFilters (running, k, shaped, i, emphasised, compressorBase);
    keepFilters (running);
    write<Isa> (maths, emphasised, compressorBase, from, to, line);
}

template <typename Isa>
void InputStage::shape (const ModeVoicing& voicing, const halvane::vecmath::VectorMath& maths,
                        const Inputs& in, int from, int to, ChunkLayout::ChunkValues& shaped) noexcept
{
    // The chunk's first sample takes the feedback the chunk before left; every other the one of
    // the sample before it. With that sample apart, and mono apart from stereo, the loops run in
    // vector lanes.
    int first = from;
    if (first == 0 && first < to)
    {
        shaped[0] = shapedSample (voicing, in, 0, in.feedbackAtStart);
        first = 1;
    }

    if (in.dryRight != nullptr)
    {
        for (int i = first; i < to; ++i)
            shaped[static_cast<size_t> (i)] =
                shapedSample (voicing, in.dryLeft[i], in.dryRight[i], in.flux[i], in.feedback[i - 1]);
    }
    else
    {
        for (int i = first; i < to; ++i)
            shaped[static_cast<size_t> (i)] =
                shapedSample (voicing, in.dryLeft[i], in.flux[i], in.feedback[i - 1]);
    }

    maths.tanh (shaped.data() + from, shaped.data() + from, to - from);
}

template <typename Isa>
void InputStage::write (const halvane::vecmath::VectorMath& maths, const ChunkLayout::ChunkValues& emphasised,
                        const ChunkLayout::ChunkValues& compressorBase, int from, int to,
                        DelayLine& line) noexcept
{
    ChunkLayout::ChunkValues compressorGains;
    maths.pow (compressorBase.data() + from, compressorExponent, compressorGains.data() + from, to - from);

    for (int i = from; i < to; ++i)
        line.write (compressorGains[i] * emphasised[i]);
}
