#pragma once

// Only for AArch64, whose every processor has NEON (Advanced SIMD) with double lanes and the fused
// multiply-add.
#include "ScalarFma.h"

#include <arm_neon.h>
#include <cstdint>

namespace halvane::vecmath
{
// Four float lanes, worked in two halves of two double lanes, with the fused multiply-add: the
// lanes give the bits of the x86-64 packs and of the scalar kernels, operation for operation.
struct Neon
{
    static constexpr int lanes = 4;
    using ScalarFma = HardwareFma; // for the lanes the pack leaves to the scalar kernels
    using F = float32x4_t;         // float lanes
    using I = int32x4_t;           // 32-bit integer lanes, one per float lane
    using D = float64x2_t;         // double lanes: one half of the float lanes
    using L = int64x2_t;           // 64-bit integer lanes, one per double lane
    using H = int32x2_t;           // 32-bit integers of one half, one per double lane

    static F load (const float* p) { return vld1q_f32 (p); }
    static void store (float* p, F x) { vst1q_f32 (p, x); }
    static F splat (float x) { return vdupq_n_f32 (x); }
    static F add (F a, F b) { return vaddq_f32 (a, b); }
    static F sub (F a, F b) { return vsubq_f32 (a, b); }
    static F mul (F a, F b) { return vmulq_f32 (a, b); }
    static F div (F a, F b) { return vdivq_f32 (a, b); }
    static F select (I mask, F a, F b) { return vbslq_f32 (vreinterpretq_u32_s32 (mask), a, b); }
    static I bits (F x) { return vreinterpretq_s32_f32 (x); }
    static F asFloat (I x) { return vreinterpretq_f32_s32 (x); }
    static I truncateToInt (F x) { return vcvtq_s32_f32 (x); }
    static F toFloat (I x) { return vcvtq_f32_s32 (x); }
    static int laneMask (I mask)
    {
        static constexpr uint32_t weights[4] = {1, 2, 4, 8};
        const uint32x4_t signs = vshrq_n_u32 (vreinterpretq_u32_s32 (mask), 31);
        return static_cast<int> (vaddvq_u32 (vmulq_u32 (signs, vld1q_u32 (weights))));
    }

    static I splatInt (int32_t x) { return vdupq_n_s32 (x); }
    static I addInt (I a, I b) { return vaddq_s32 (a, b); }
    static I subInt (I a, I b) { return vsubq_s32 (a, b); }
    static I andInt (I a, I b) { return vandq_s32 (a, b); }
    static L andInt (L a, L b) { return vandq_s64 (a, b); }
    static I orInt (I a, I b) { return vorrq_s32 (a, b); }
    static I xorInt (I a, I b) { return veorq_s32 (a, b); }
    static I andNotInt (I a, I b) { return vbicq_s32 (b, a); } // ~a & b, as SSE2's andnot
    template <int n>
    static I shiftLeft (I a)
    {
        return vshlq_n_s32 (a, n);
    }
    template <int n>
    static I shiftRight (I a)
    {
        return vreinterpretq_s32_u32 (vshrq_n_u32 (vreinterpretq_u32_s32 (a), n));
    }
    template <int n>
    static I shiftRightSigned (I a)
    {
        return vshrq_n_s32 (a, n);
    }
    static I equal (I a, I b) { return vreinterpretq_s32_u32 (vceqq_s32 (a, b)); }
    static I greater (I a, I b) { return vreinterpretq_s32_u32 (vcgtq_s32 (a, b)); }

    static D splatDouble (double x) { return vdupq_n_f64 (x); }
    static D lowHalf (F x) { return vcvt_f64_f32 (vget_low_f32 (x)); }
    static D highHalf (F x) { return vcvt_high_f64_f32 (x); }
    static F fromHalves (D lo, D hi) { return vcvt_high_f32_f64 (vcvt_f32_f64 (lo), hi); }
    static D add (D a, D b) { return vaddq_f64 (a, b); }
    static D sub (D a, D b) { return vsubq_f64 (a, b); }
    static D mul (D a, D b) { return vmulq_f64 (a, b); }
    static D mulAdd (D a, D b, D c) { return vfmaq_f64 (c, a, b); }
    static D negMulAdd (D a, D b, D c) { return vfmsq_f64 (c, a, b); } // c - a * b, rounded once
    static D mulSub (D a, D b, D c) { return vfmaq_f64 (vnegq_f64 (c), a, b); }
    static D absolute (D x) { return vabsq_f64 (x); }
    static D flipSign (D x, L mask)
    {
        const uint64x2_t sign = vandq_u64 (vreinterpretq_u64_s64 (mask), vdupq_n_u64 (uint64_t{1} << 63));
        return vreinterpretq_f64_u64 (veorq_u64 (vreinterpretq_u64_f64 (x), sign));
    }
    static int atLeast (D a, D b)
    {
        const uint64x2_t ge = vcgeq_f64 (a, b);
        return static_cast<int> ((vgetq_lane_u64 (ge, 0) & 1u) | ((vgetq_lane_u64 (ge, 1) & 1u) << 1));
    }
    // One bit per double lane, set where its mask is (a whole-lane mask, as bitMask gives).
    static int doubleLaneMask (L mask)
    {
        const uint64x2_t signs = vshrq_n_u64 (vreinterpretq_u64_s64 (mask), 63);
        return static_cast<int> (vgetq_lane_u64 (signs, 0) | (vgetq_lane_u64 (signs, 1) << 1));
    }
    static L splatLong (int64_t x) { return vdupq_n_s64 (x); }
    static D select (L mask, D a, D b) { return vbslq_f64 (vreinterpretq_u64_s64 (mask), a, b); }
    static L bits (D x) { return vreinterpretq_s64_f64 (x); }
    static D asDouble (L x) { return vreinterpretq_f64_s64 (x); }
    static L addLong (L a, L b) { return vaddq_s64 (a, b); }
    template <int n>
    static L shiftLeftLong (L a)
    {
        return vshlq_n_s64 (a, n);
    }

    // Table lookups, one lane at a time: NEON has no gather.
    static L gatherLong (const uint64_t* table, L index)
    {
        const int64_t lanes[2] = {static_cast<int64_t> (table[vgetq_lane_s64 (index, 0)]),
                                  static_cast<int64_t> (table[vgetq_lane_s64 (index, 1)])};
        return vld1q_s64 (lanes);
    }
    static D gatherDouble (const double* table, H index)
    {
        const double lanes[2] = {table[vget_lane_s32 (index, 0)], table[vget_lane_s32 (index, 1)]};
        return vld1q_f64 (lanes);
    }
    static H lowInts (I x) { return vget_low_s32 (x); }
    static H highInts (I x) { return vget_high_s32 (x); }
    static D toDouble (H x) { return vcvtq_f64_s64 (vmovl_s32 (x)); }
    // Truncated towards zero; the kernels only convert doubles well inside the 32-bit range.
    static H truncateToInt (D x) { return vmovn_s64 (vcvtq_s64_f64 (x)); }
    // Every bit of a double lane set where the given bit of its 32-bit integer is.
    template <int bit>
    static L bitMask (H x)
    {
        return vshrq_n_s64 (vshlq_n_s64 (vmovl_s32 (x), 63 - bit), 63);
    }

    // The 32-bit integers of a half.
    static H splatHalfInts (int32_t x) { return vdup_n_s32 (x); }
    static H addHalfInts (H a, H b) { return vadd_s32 (a, b); }
    static H xorHalfInts (H a, H b) { return veor_s32 (a, b); }
    template <int n>
    static H shiftRightHalfInts (H a)
    {
        return vreinterpret_s32_u32 (vshr_n_u32 (vreinterpret_u32_s32 (a), n));
    }
    template <int n>
    static H shiftRightSignedHalfInts (H a)
    {
        return vshr_n_s32 (a, n);
    }
};
} // namespace halvane::vecmath
