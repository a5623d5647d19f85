#pragma once

#include "engine/ChunkLayout.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

/** Every voice's value of one quantity side by side, a voice to a lane, so that a recurrence that
    steps every voice on every sample runs as one chain of vector operations instead of one chain
    per voice. Each lane does exactly the float operations of the voice's own scalar code, in the
    same order: the lanes change the cost, never a bit.

    The AVX2 copy of the stages holds them in one vector register (four lanes for two or four
    voices, eight for six; lanes past the voice count hold 0). The baseline copy keeps one float
    per voice, which its compiler arranges as it finds best: SSE2 has no cheap way to move single
    floats into and out of vector lanes. */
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

template <typename L>
constexpr size_t laneCount = sizeof (L) / sizeof (float);

/** Every lane v. */
template <typename L>
HALVANE_STAGE_INLINE void splat (float v, L& lanes) noexcept
{
    for (size_t i = 0; i < laneCount<L>; ++i)
        lanes[i] = v;
}

/** The first voices of a per-voice state in lanes, the other lanes 0. */
template <size_t voices, typename L>
HALVANE_STAGE_INLINE void load (const ChunkLayout::VoiceValues& state, L& lanes) noexcept
{
    lanes = L{};
    for (size_t v = 0; v < voices; ++v)
        lanes[v] = state[v];
}

template <size_t voices, typename L>
HALVANE_STAGE_INLINE void store (const L& lanes, ChunkLayout::VoiceValues& state) noexcept
{
    for (size_t v = 0; v < voices; ++v)
        state[v] = lanes[v];
}

/** Sample i of every voice of a chunk quantity, in lanes. */
template <size_t voices, typename L>
HALVANE_STAGE_INLINE void loadSample (const ChunkLayout::VoiceChunk& chunk, int i, L& lanes) noexcept
{
    lanes = L{};
    for (size_t v = 0; v < voices; ++v)
        lanes[v] = chunk[v][static_cast<size_t> (i)];
}

template <size_t voices, typename L>
HALVANE_STAGE_INLINE void storeSample (const L& lanes, int i, ChunkLayout::VoiceChunk& chunk) noexcept
{
    for (size_t v = 0; v < voices; ++v)
        chunk[v][static_cast<size_t> (i)] = lanes[v];
}
} // namespace VoiceLanes
