#pragma once

#include "engine/ChunkLayout.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(_M_X64))
#include <immintrin.h>
#define HALVANE_LANES_X86 1
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__aarch64__) || defined(_M_ARM64))
#include <arm_neon.h>
#define HALVANE_LANES_NEON 1
#endif

/** Every voice's value of one quantity side by side, a voice to a lane, so that a recurrence that
    steps every voice on every sample runs as one chain of vector operations instead of one chain
    per voice. Each lane does exactly the float operations of the voice's own scalar code, in the
    same order: the lanes change the cost, never a bit.

    Two or four voices sit in a four-lane vector in both copies of the stages; six voices in an
    eight-lane vector in the AVX2 copy, and one float per voice in the baseline's, whose compiler
    arranges them as it finds best (there it measured faster than two halves of eight lanes).
    Lanes past the voice count hold 0. The vectors are the compiler's generic ones: SSE and AVX
    registers on x86-64, NEON registers on AArch64 (where the baseline copy is the only one), plain
    floats wherever the compiler has no vectors. */
namespace VoiceLanes
{
/** One float per voice, with the operations of a vector lane by lane. */
template <size_t count>
struct Array
{
    float lane[count];

    HALVANE_STAGE_INLINE float& operator[] (size_t i) noexcept { return lane[i]; }
    HALVANE_STAGE_INLINE float operator[] (size_t i) const noexcept { return lane[i]; }
};

#define HALVANE_LANES_OPERATOR(op)                                                                           \
    template <size_t n>                                                                                      \
    HALVANE_STAGE_INLINE Array<n> operator op (const Array<n>& a, const Array<n>& b) noexcept                \
    {                                                                                                        \
        Array<n> r;                                                                                          \
        for (size_t i = 0; i < n; ++i)                                                                       \
            r.lane[i] = a.lane[i] op b.lane[i];                                                              \
        return r;                                                                                            \
    }                                                                                                        \
    template <size_t n>                                                                                      \
    HALVANE_STAGE_INLINE Array<n> operator op (const Array<n>& a, float b) noexcept                          \
    {                                                                                                        \
        Array<n> r;                                                                                          \
        for (size_t i = 0; i < n; ++i)                                                                       \
            r.lane[i] = a.lane[i] op b;                                                                      \
        return r;                                                                                            \
    }                                                                                                        \
    template <size_t n>                                                                                      \
    HALVANE_STAGE_INLINE Array<n> operator op (float a, const Array<n>& b) noexcept                          \
    {                                                                                                        \
        Array<n> r;                                                                                          \
        for (size_t i = 0; i < n; ++i)                                                                       \
            r.lane[i] = a op b.lane[i];                                                                      \
        return r;                                                                                            \
    }
HALVANE_LANES_OPERATOR (+)
HALVANE_LANES_OPERATOR (-)
HALVANE_LANES_OPERATOR (*)
HALVANE_LANES_OPERATOR (/)
#undef HALVANE_LANES_OPERATOR

template <size_t n>
HALVANE_STAGE_INLINE void absolute (const Array<n>& a, Array<n>& result) noexcept
{
    for (size_t i = 0; i < n; ++i)
        result[i] = std::abs (a[i]);
}

template <size_t n>
HALVANE_STAGE_INLINE void whereSounding (const Array<n>& weight, const Array<n>& a, const Array<n>& b,
                                         Array<n>& result) noexcept
{
    for (size_t i = 0; i < n; ++i)
        result[i] = weight[i] > 0.0f ? a[i] : b[i];
}

template <typename Isa, size_t voices>
struct LaneChoice
{
    using Type = Array<voices>;
};

#if defined(__GNUC__) || defined(__clang__)
using FourLanes = float __attribute__ ((vector_size (4 * sizeof (float))));
using EightLanes = float __attribute__ ((vector_size (8 * sizeof (float))));
using FourBits = int __attribute__ ((vector_size (4 * sizeof (int))));
using EightBits = int __attribute__ ((vector_size (8 * sizeof (int))));

template <size_t voices>
struct LaneChoice<StageIsa::Avx2, voices>
{
    using Type = std::conditional_t<voices <= 4, FourLanes, EightLanes>;
};

template <size_t voices>
struct LaneChoice<StageIsa::Baseline, voices>
{
    using Type = std::conditional_t<voices <= 4, FourLanes, Array<voices>>;
};

/** |a| in every lane, as std::abs gives it: the sign bit cleared, NaN included. */
template <typename Vector, typename = std::enable_if_t<std::is_same_v<Vector, FourLanes> ||
                                                       std::is_same_v<Vector, EightLanes>>>
HALVANE_STAGE_INLINE void absolute (const Vector& a, Vector& result) noexcept
{
    using Bits = std::conditional_t<std::is_same_v<Vector, FourLanes>, FourBits, EightBits>;
    result = reinterpret_cast<Vector> (reinterpret_cast<Bits> (a) & 0x7fffffff);
}

/** Lane by lane: a where the voice's weight is above 0 (it sounds), b where it is not. */
template <typename Vector, typename = std::enable_if_t<std::is_same_v<Vector, FourLanes> ||
                                                       std::is_same_v<Vector, EightLanes>>>
HALVANE_STAGE_INLINE void whereSounding (const Vector& weight, const Vector& a, const Vector& b,
                                         Vector& result) noexcept
{
    result = weight > 0.0f ? a : b;
}
#endif

/** The voices' lanes of the copy of the stages for one instruction set. */
template <typename Isa, size_t voices>
using Lanes = typename LaneChoice<Isa, voices>::Type;

/** Voices first.. first + voices - 1 of a per-voice state in lanes, the other lanes 0. The loads
    and stores below all take the first voice so, 0 unless a stage runs its voices in groups. */
template <size_t voices, typename L, size_t first = 0>
HALVANE_STAGE_INLINE void load (const ChunkLayout::VoiceValues& state, L& lanes) noexcept
{
    lanes = L{};
    for (size_t v = 0; v < voices; ++v)
        lanes[v] = state[first + v];
}

template <size_t voices, typename L, size_t first = 0>
HALVANE_STAGE_INLINE void store (const L& lanes, ChunkLayout::VoiceValues& state) noexcept
{
    for (size_t v = 0; v < voices; ++v)
        state[first + v] = lanes[v];
}

/** Sample i of every voice of a chunk quantity, in lanes. */
template <size_t voices, typename L, size_t first = 0>
HALVANE_STAGE_INLINE void loadSample (const ChunkLayout::VoiceChunk& chunk, int i, L& lanes) noexcept
{
    lanes = L{};
    for (size_t v = 0; v < voices; ++v)
        lanes[v] = chunk[first + v][static_cast<size_t> (i)];
}

template <size_t voices, typename L, size_t first = 0>
HALVANE_STAGE_INLINE void storeSample (const L& lanes, int i, ChunkLayout::VoiceChunk& chunk) noexcept
{
    for (size_t v = 0; v < voices; ++v)
        chunk[first + v][static_cast<size_t> (i)] = lanes[v];
}

/** How many samples a block of transposed reads and writes covers: as many as a vector has lanes,
    one for the per-voice floats. */
template <typename L>
inline constexpr int blockLength = 1;

#if defined(HALVANE_LANES_X86) || defined(HALVANE_LANES_NEON)
template <>
inline constexpr int blockLength<FourLanes> = 4;
#endif
#if defined(HALVANE_LANES_X86)
// The eight-lane transposition needs AVX: without it (the AVX2 copy built unoptimised, for the
// baseline) eight lanes move a sample at a time.
#if defined(__AVX__)
template <>
inline constexpr int blockLength<EightLanes> = 8;
#endif

/** Rows to columns of an 8 x 8 block. A template, so that only the AVX2 copy of the stages, the
    one that instantiates it, compiles its instructions. */
template <typename Vector>
HALVANE_STAGE_INLINE void transposeEight (Vector (&rows)[8]) noexcept
{
    Vector pairs[8], quads[8];
    for (int q = 0; q < 8; q += 4)
    {
        pairs[q] = _mm256_unpacklo_ps (rows[q], rows[q + 1]);
        pairs[q + 1] = _mm256_unpackhi_ps (rows[q], rows[q + 1]);
        pairs[q + 2] = _mm256_unpacklo_ps (rows[q + 2], rows[q + 3]);
        pairs[q + 3] = _mm256_unpackhi_ps (rows[q + 2], rows[q + 3]);
        quads[q] = _mm256_shuffle_ps (pairs[q], pairs[q + 2], _MM_SHUFFLE (1, 0, 1, 0));
        quads[q + 1] = _mm256_shuffle_ps (pairs[q], pairs[q + 2], _MM_SHUFFLE (3, 2, 3, 2));
        quads[q + 2] = _mm256_shuffle_ps (pairs[q + 1], pairs[q + 3], _MM_SHUFFLE (1, 0, 1, 0));
        quads[q + 3] = _mm256_shuffle_ps (pairs[q + 1], pairs[q + 3], _MM_SHUFFLE (3, 2, 3, 2));
    }
    for (int c = 0; c < 4; ++c)
    {
        rows[c] = _mm256_permute2f128_ps (quads[c], quads[c + 4], 0x20);
        rows[c + 4] = _mm256_permute2f128_ps (quads[c], quads[c + 4], 0x31);
    }
}
#endif

#if defined(HALVANE_LANES_NEON)
/** Rows to columns of a 4 x 4 block, in NEON registers. */
HALVANE_STAGE_INLINE void transposeFour (float32x4_t (&rows)[4]) noexcept
{
    const float32x4x2_t low = vtrnq_f32 (rows[0], rows[1]);
    const float32x4x2_t high = vtrnq_f32 (rows[2], rows[3]);
    rows[0] = vcombine_f32 (vget_low_f32 (low.val[0]), vget_low_f32 (high.val[0]));
    rows[1] = vcombine_f32 (vget_low_f32 (low.val[1]), vget_low_f32 (high.val[1]));
    rows[2] = vcombine_f32 (vget_high_f32 (low.val[0]), vget_high_f32 (high.val[0]));
    rows[3] = vcombine_f32 (vget_high_f32 (low.val[1]), vget_high_f32 (high.val[1]));
}
#endif

/** Samples i.. i + blockLength - 1 of every voice of a chunk quantity, in lanes, one per sample. */
template <size_t voices, typename L, size_t first = 0>
HALVANE_STAGE_INLINE void loadBlock (const ChunkLayout::VoiceChunk& chunk, int i, L* samples) noexcept
{
    const auto at = static_cast<size_t> (i);
#if defined(HALVANE_LANES_NEON)
    if constexpr (blockLength<L> == 4)
    {
        float32x4_t rows[4];
        for (size_t v = 0; v < 4; ++v)
            rows[v] = v < voices ? vld1q_f32 (chunk[first + v].data() + at) : vdupq_n_f32 (0.0f);
        transposeFour (rows);
        for (size_t s = 0; s < 4; ++s)
            samples[s] = rows[s];
        return;
    }
#endif
#if defined(HALVANE_LANES_X86)
    if constexpr (blockLength<L> == 4)
    {
        __m128 rows[4];
        for (size_t v = 0; v < 4; ++v)
            rows[v] = v < voices ? _mm_loadu_ps (chunk[first + v].data() + at) : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
        for (size_t s = 0; s < 4; ++s)
            samples[s] = rows[s];
        return;
    }
    else if constexpr (blockLength<L> == 8)
    {
        L rows[8];
        for (size_t v = 0; v < 8; ++v)
            rows[v] = v < voices ? _mm256_loadu_ps (chunk[first + v].data() + at) : _mm256_setzero_ps();
        transposeEight (rows);
        for (size_t s = 0; s < 8; ++s)
            samples[s] = rows[s];
        return;
    }
#endif
    loadSample<voices, L, first> (chunk, i, samples[0]);
}

template <size_t voices, typename L, size_t first = 0>
HALVANE_STAGE_INLINE void storeBlock (const L* samples, int i, ChunkLayout::VoiceChunk& chunk) noexcept
{
    const auto at = static_cast<size_t> (i);
#if defined(HALVANE_LANES_NEON)
    if constexpr (blockLength<L> == 4)
    {
        float32x4_t rows[4] = {samples[0], samples[1], samples[2], samples[3]};
        transposeFour (rows);
        for (size_t v = 0; v < voices; ++v)
            vst1q_f32 (chunk[first + v].data() + at, rows[v]);
        return;
    }
#endif
#if defined(HALVANE_LANES_X86)
    if constexpr (blockLength<L> == 4)
    {
        __m128 rows[4] = {samples[0], samples[1], samples[2], samples[3]};
        _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
        for (size_t v = 0; v < voices; ++v)
            _mm_storeu_ps (chunk[first + v].data() + at, rows[v]);
        return;
    }
    else if constexpr (blockLength<L> == 8)
    {
        L rows[8];
        for (size_t s = 0; s < 8; ++s)
            rows[s] = samples[s];
        transposeEight (rows);
        for (size_t v = 0; v < voices; ++v)
            _mm256_storeu_ps (chunk[first + v].data() + at, rows[v]);
        return;
    }
#endif
    storeSample<voices, L, first> (samples[0], i, chunk);
}

/** Whether broadcastFirst has an instruction of its own for the lanes L of the copy for Isa: the
    AVX2 copy's, where the compiler's broadcast of a lane (an in-lane shuffle, and for eight lanes
    a copy across the halves) takes several cycles more than vbroadcastss. */
template <typename Isa, typename L>
inline constexpr bool hasFirstLaneBroadcast = false;

#if defined(HALVANE_LANES_X86) && defined(__AVX2__)
template <>
inline constexpr bool hasFirstLaneBroadcast<StageIsa::Avx2, FourLanes> = true;
template <>
inline constexpr bool hasFirstLaneBroadcast<StageIsa::Avx2, EightLanes> = true;
#endif

/** Lane 0 of a in every lane: a copy, no arithmetic. */
template <typename Isa, typename L>
HALVANE_STAGE_INLINE L broadcastFirst (const L& a) noexcept
{
#if defined(HALVANE_LANES_X86) && defined(__AVX2__)
    if constexpr (hasFirstLaneBroadcast<Isa, L> && std::is_same_v<L, EightLanes>)
        return _mm256_broadcastss_ps (_mm256_castps256_ps128 (a));
    else if constexpr (hasFirstLaneBroadcast<Isa, L> && std::is_same_v<L, FourLanes>)
        return _mm_broadcastss_ps (a);
    else
#endif
    {
        L result = a;
        for (size_t i = 0; i < sizeof (L) / sizeof (float); ++i)
            result[i] = a[0];
        return result;
    }
}

/** Runs step (sample index, inputs in lanes, outputs in lanes) over samples from..to - 1 in order:
    the inputs, chunk quantities of every voice, are read into lanes a block at a time and the
    outputs written back the same way, which costs far less than moving each voice's float
    into and out of its lane one by one. Lane 0 holds voice first. */
template <size_t voices, typename L, size_t ins, size_t outs, size_t first = 0, typename Step>
HALVANE_STAGE_INLINE void
forEachSample (int from, int to, const std::array<const ChunkLayout::VoiceChunk*, ins>& inputs,
               const std::array<ChunkLayout::VoiceChunk*, outs>& outputs, Step&& step) noexcept
{
    constexpr int block = blockLength<L>;
    constexpr auto blockSize = static_cast<size_t> (block);
    int i = from;
    for (; i + block <= to; i += block)
    {
        std::array<std::array<L, blockSize>, ins> in;
        std::array<std::array<L, blockSize>, outs> out;
        for (size_t k = 0; k < ins; ++k)
            loadBlock<voices, L, first> (*inputs[k], i, in[k].data());
        for (size_t s = 0; s < blockSize; ++s)
        {
            std::array<L, ins> x;
            for (size_t k = 0; k < ins; ++k)
                x[k] = in[k][s];
            std::array<L, outs> y;
            step (i + static_cast<int> (s), x, y);
            for (size_t k = 0; k < outs; ++k)
                out[k][s] = y[k];
        }
        for (size_t k = 0; k < outs; ++k)
            storeBlock<voices, L, first> (out[k].data(), i, *outputs[k]);
    }
    for (; i < to; ++i)
    {
        std::array<L, ins> x;
        for (size_t k = 0; k < ins; ++k)
            loadSample<voices, L, first> (*inputs[k], i, x[k]);
        std::array<L, outs> y;
        step (i, x, y);
        for (size_t k = 0; k < outs; ++k)
            storeSample<voices, L, first> (y[k], i, *outputs[k]);
    }
}
} // namespace VoiceLanes
