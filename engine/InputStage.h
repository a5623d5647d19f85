#pragma once

#include "engine/BlockConstants.h"
#include "engine/DelayLine.h"
#include "engine/vecmath/VectorMath.h"

#include <cmath>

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
    for (int i = from; i < to; ++i)
    {
        const float dryLeft = in.dryLeft[i];
        const float dryRight = in.dryRight != nullptr ? in.dryRight[i] : 0.0f;
        const float monoInput = in.dryRight != nullptr ? (dryRight + dryLeft) * 0.5f : dryLeft;
        // A non-finite sample from upstream would stay in the line, the envelopes and the
        // feedback for good; it enters as silence instead. The channels are tested, not their
        // sum: two large finite samples may add up to infinity, and those pass as they are.
        const bool inputIsFinite = std::isfinite (dryLeft) && std::isfinite (dryRight);
        const float input = inputIsFinite ? monoInput : 0.0f;
        const float feedback = i == 0 ? in.feedbackAtStart : in.feedback[i - 1];
        shaped[i] = in.flux[i] * voicing.feedbackAmount * feedback + input;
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
