#pragma once

#include "EmulatedFma.h"

#include <cstdint>
#include <emmintrin.h>

namespace halvane::vecmath
{
// EmulatedFma (EmulatedFma.h), two double lanes at a time.
struct EmulatedFmaSse2
{
    static __m128d mulAdd (__m128d a, __m128d b, __m128d c)
    {
        __m128d productHigh, productLow;
        exactProduct (a, b, productHigh, productLow);
        // As EmulatedFma::mulAdd: the cheaper sum where no lane's rounded product outweighs c.
        const __m128d sign = _mm_set1_pd (-0.0);
        const __m128d notLarger = _mm_cmple_pd (_mm_andnot_pd (sign, productHigh), _mm_andnot_pd (sign, c));
        if (_mm_movemask_pd (notLarger) == 3)
        {
            const __m128d result = sumOntoLarger (c, productHigh, productLow);
            const __m128d zero = _mm_cmpeq_pd (result, _mm_setzero_pd());
            return _mm_or_pd (_mm_andnot_pd (zero, result),
                              _mm_and_pd (zero, _mm_add_pd (_mm_mul_pd (a, b), c)));
        }
        return roundedOnce (a, b, c, productHigh, productLow);
    }

    // `narrow` with at most 27 significant bits in each lane, as EmulatedFma::mulAddWidened.
    static __m128d mulAddWidened (__m128d a, __m128d narrow, __m128d c)
    {
        __m128d productHigh, productLow;
        exactProductWithNarrow (a, narrow, productHigh, productLow);
        return roundedOnce (a, narrow, c, productHigh, productLow);
    }

    // |a * b| < |c| (or c = +0, a * b not -0) in each lane, as EmulatedFma::mulAddOntoLarger.
    static __m128d mulAddOntoLarger (__m128d a, __m128d b, __m128d c)
    {
        __m128d productHigh, productLow;
        exactProduct (a, b, productHigh, productLow);
        return sumOntoLarger (c, productHigh, productLow);
    }

    // As EmulatedFma::mulAddWidenedOntoLarger.
    static __m128d mulAddWidenedOntoLarger (__m128d a, __m128d narrow, __m128d c)
    {
        __m128d productHigh, productLow;
        exactProductWithNarrow (a, narrow, productHigh, productLow);
        return sumOntoLarger (c, productHigh, productLow);
    }

    // |a * b| <= |c| / 8 in each lane, as EmulatedFma::mulAddOntoMuchLarger: the rounded sum,
    // unless some lane's fell on a midpoint.
    static __m128d mulAddOntoMuchLarger (__m128d a, __m128d b, __m128d c)
    {
        const __m128d productHigh = _mm_mul_pd (a, b);
        const __m128d sum = _mm_add_pd (c, productHigh);
        if (anyOnMidpoint (sum, _mm_sub_pd (productHigh, _mm_sub_pd (sum, c))))
            return mulAddOntoLarger (a, b, c);
        return sum;
    }

    // As EmulatedFma::mulAddOntoLargerOftenMuchLarger: the shortcut where every lane's addend is
    // at least eight times its product.
    static __m128d mulAddOntoLargerOftenMuchLarger (__m128d a, __m128d b, __m128d c)
    {
        const __m128d productHigh = _mm_mul_pd (a, b);
        const __m128d sum = _mm_add_pd (c, productHigh);
        const __m128d sign = _mm_set1_pd (-0.0);
        const __m128d notMuchLarger = _mm_cmpgt_pd (
            _mm_andnot_pd (sign, productHigh), _mm_mul_pd (_mm_andnot_pd (sign, c), _mm_set1_pd (0.125)));
        const __m128d midpoint = onMidpoint (sum, _mm_sub_pd (productHigh, _mm_sub_pd (sum, c)));
        if (_mm_movemask_pd (_mm_or_pd (notMuchLarger, midpoint)) != 0)
            return mulAddOntoLarger (a, b, c);
        return sum;
    }

    // As EmulatedFma::mulAddOntoMuchLargerInBinade, in each lane.
    static __m128d mulAddOntoMuchLargerInBinade (__m128d a, __m128d b, __m128d c, __m128d halfUlp)
    {
        const __m128d productHigh = _mm_mul_pd (a, b);
        const __m128d sum = _mm_add_pd (c, productHigh);
        const __m128d error = _mm_sub_pd (productHigh, _mm_sub_pd (sum, c));
        if (_mm_movemask_pd (_mm_cmpge_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), error), halfUlp)) != 0)
            return mulAddOntoLarger (a, b, c);
        return sum;
    }

    // As EmulatedFma::mulAddOntoMuchLargerNearOne, in each lane.
    static __m128d mulAddOntoMuchLargerNearOne (__m128d a, __m128d b, __m128d c)
    {
        const __m128d productHigh = _mm_mul_pd (a, b);
        const __m128d sum = _mm_add_pd (c, productHigh);
        const __m128d error =
            _mm_andnot_pd (_mm_set1_pd (-0.0), _mm_sub_pd (productHigh, _mm_sub_pd (sum, c)));
        const __m128d midpoint = _mm_or_pd (_mm_cmpeq_pd (error, _mm_set1_pd (0x1p-53)),
                                            _mm_cmpeq_pd (error, _mm_set1_pd (0x1p-54)));
        if (_mm_movemask_pd (midpoint) != 0)
            return mulAddOntoLarger (a, b, c);
        return sum;
    }

    // As EmulatedFma::mulAddWidenedOntoMuchLargerInBinade.
    static __m128d mulAddWidenedOntoMuchLargerInBinade (__m128d a, __m128d narrow, __m128d c, __m128d halfUlp)
    {
        const __m128d productHigh = _mm_mul_pd (a, narrow);
        const __m128d sum = _mm_add_pd (c, productHigh);
        const __m128d error = _mm_sub_pd (productHigh, _mm_sub_pd (sum, c));
        if (_mm_movemask_pd (_mm_cmpge_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), error), halfUlp)) != 0)
            return mulAddWidenedOntoLarger (a, narrow, c);
        return sum;
    }

    // As EmulatedFma::mulAddWidenedOntoMuchLarger.
    static __m128d mulAddWidenedOntoMuchLarger (__m128d a, __m128d narrow, __m128d c)
    {
        const __m128d productHigh = _mm_mul_pd (a, narrow);
        const __m128d sum = _mm_add_pd (c, productHigh);
        if (anyOnMidpoint (sum, _mm_sub_pd (productHigh, _mm_sub_pd (sum, c))))
            return mulAddWidenedOntoLarger (a, narrow, c);
        return sum;
    }

    // As EmulatedFma::mulAddWidenedExactHead, under the same conditions in each lane.
    static __m128d mulAddWidenedExactHead (__m128d a, __m128d narrow, __m128d c)
    {
        __m128d aHigh, aLow;
        halves (a, aHigh, aLow);
        const __m128d tail = _mm_mul_pd (aLow, narrow);
        const __m128d tailOrMinusZero =
            _mm_or_pd (tail, _mm_and_pd (_mm_cmpeq_pd (tail, _mm_setzero_pd()), _mm_set1_pd (-0.0)));
        return _mm_add_pd (_mm_add_pd (_mm_mul_pd (aHigh, narrow), c), tailOrMinusZero);
    }

    // As EmulatedFma::mulAddWidenedExactHeadOntoNonZero, c not zero in each lane.
    static __m128d mulAddWidenedExactHeadOntoNonZero (__m128d a, __m128d narrow, __m128d c)
    {
        __m128d aHigh, aLow;
        halves (a, aHigh, aLow);
        return _mm_add_pd (_mm_add_pd (_mm_mul_pd (aHigh, narrow), c), _mm_mul_pd (aLow, narrow));
    }

private:
    static __m128d roundedOnce (__m128d a, __m128d b, __m128d c, __m128d productHigh, __m128d productLow)
    {
        __m128d sumHigh, sumLow;
        exactSum (c, productHigh, sumHigh, sumLow);
        const __m128d result = _mm_add_pd (sumHigh, sumRoundedToOdd (sumLow, productLow));
        const __m128d zero = _mm_cmpeq_pd (result, _mm_setzero_pd());
        return _mm_or_pd (_mm_andnot_pd (zero, result), _mm_and_pd (zero, _mm_add_pd (_mm_mul_pd (a, b), c)));
    }

    // As EmulatedFma::sumOntoLarger: the lanes round productLow and the sum's error to odd first
    // only where some lane needs it.
    static __m128d sumOntoLarger (__m128d c, __m128d productHigh, __m128d productLow)
    {
        const __m128d sumHigh = _mm_add_pd (c, productHigh);
        const __m128d sumLow = _mm_sub_pd (productHigh, _mm_sub_pd (sumHigh, c));
        const __m128d tail = _mm_add_pd (sumLow, productLow);
        const __m128d vanished =
            _mm_andnot_pd (_mm_cmpeq_pd (productLow, _mm_setzero_pd()), _mm_cmpeq_pd (tail, sumLow));
        if (_mm_movemask_pd (vanished) != 0)
            return _mm_add_pd (sumHigh, sumRoundedToOdd (sumLow, productLow));
        return _mm_add_pd (sumHigh, tail);
    }

    // As EmulatedFma::onMidpoint, a whole-lane mask.
    static __m128d onMidpoint (__m128d sum, __m128d error)
    {
        const __m128d twice = _mm_add_pd (error, error);
        const __m128d step = _mm_sub_pd (_mm_add_pd (sum, twice), sum);
        return _mm_andnot_pd (_mm_cmpeq_pd (error, _mm_setzero_pd()), _mm_cmpeq_pd (step, twice));
    }

    static bool anyOnMidpoint (__m128d sum, __m128d error)
    {
        return _mm_movemask_pd (onMidpoint (sum, error)) != 0;
    }

    static void halves (__m128d a, __m128d& high, __m128d& low)
    {
        const __m128d t = _mm_mul_pd (_mm_set1_pd (134217729.0), a);
        high = _mm_sub_pd (t, _mm_sub_pd (t, a));
        low = _mm_sub_pd (a, high);
    }

    static void exactProduct (__m128d a, __m128d b, __m128d& high, __m128d& low)
    {
        high = _mm_mul_pd (a, b);
        __m128d aHigh, aLow, bHigh, bLow;
        halves (a, aHigh, aLow);
        halves (b, bHigh, bLow);
        low = _mm_sub_pd (_mm_mul_pd (aHigh, bHigh), high);
        low = _mm_add_pd (low, _mm_mul_pd (aHigh, bLow));
        low = _mm_add_pd (low, _mm_mul_pd (aLow, bHigh));
        low = _mm_add_pd (low, _mm_mul_pd (aLow, bLow));
    }

    static void exactProductWithNarrow (__m128d a, __m128d narrow, __m128d& high, __m128d& low)
    {
        high = _mm_mul_pd (a, narrow);
        __m128d aHigh, aLow;
        halves (a, aHigh, aLow);
        low = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (aHigh, narrow), high), _mm_mul_pd (aLow, narrow));
    }

    static void exactSum (__m128d a, __m128d b, __m128d& high, __m128d& low)
    {
        high = _mm_add_pd (a, b);
        const __m128d bPart = _mm_sub_pd (high, a);
        low = _mm_add_pd (_mm_sub_pd (a, _mm_sub_pd (high, bPart)), _mm_sub_pd (b, bPart));
    }

    static __m128d sumRoundedToOdd (__m128d a, __m128d b)
    {
        __m128d sum, error;
        exactSum (a, b, sum, error);
        const __m128d zero = _mm_setzero_pd();
        const __m128i inexact = _mm_castpd_si128 (_mm_cmpneq_pd (error, zero));
        // +-1.0 with the sign of error * sum, so that a compare gives a whole-lane mask.
        const __m128d signs =
            _mm_or_pd (_mm_and_pd (_mm_xor_pd (error, sum), _mm_set1_pd (-0.0)), _mm_set1_pd (1.0));
        const __m128i towardsZero = _mm_and_si128 (_mm_castpd_si128 (_mm_cmplt_pd (signs, zero)), inexact);
        __m128i bits = _mm_add_epi64 (_mm_castpd_si128 (sum), towardsZero); // adds -1 where set
        bits = _mm_or_si128 (bits, _mm_and_si128 (inexact, _mm_set1_epi64x (1)));
        return _mm_castsi128_pd (bits);
    }
};
// Four float lanes, worked in two halves of two double lanes. The multiply-add is fused, emulated
// exactly, so that the lanes give the bits of the AVX2 pack and the scalar kernels.
struct Sse2
{
    static constexpr int lanes = 4;
    using ScalarFma = EmulatedFma; // for the lanes the pack leaves to the scalar kernels
    using F = __m128;              // float lanes
    using I = __m128i;             // 32-bit integer lanes, one per float lane
    using D = __m128d;             // double lanes: one half of the float lanes
    using L = __m128i;             // 64-bit integer lanes, one per double lane
    using H = __m128i;             // 32-bit integers of one half, in the low lanes

    static F load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, F x) { _mm_storeu_ps (p, x); }
    static F splat (float x) { return _mm_set1_ps (x); }
    static F add (F a, F b) { return _mm_add_ps (a, b); }
    static F sub (F a, F b) { return _mm_sub_ps (a, b); }
    static F mul (F a, F b) { return _mm_mul_ps (a, b); }
    static F div (F a, F b) { return _mm_div_ps (a, b); }
    static F select (I mask, F a, F b)
    {
        const auto m = _mm_castsi128_ps (mask);
        return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b));
    }
    static I bits (F x) { return _mm_castps_si128 (x); }
    static F asFloat (I x) { return _mm_castsi128_ps (x); }
    static I truncateToInt (F x) { return _mm_cvttps_epi32 (x); }
    static F toFloat (I x) { return _mm_cvtepi32_ps (x); }
    static int laneMask (I mask) { return _mm_movemask_ps (_mm_castsi128_ps (mask)); }

    static I splatInt (int32_t x) { return _mm_set1_epi32 (x); }
    static I addInt (I a, I b) { return _mm_add_epi32 (a, b); }
    static I subInt (I a, I b) { return _mm_sub_epi32 (a, b); }
    static I andInt (I a, I b) { return _mm_and_si128 (a, b); }
    static I orInt (I a, I b) { return _mm_or_si128 (a, b); }
    static I xorInt (I a, I b) { return _mm_xor_si128 (a, b); }
    static I andNotInt (I a, I b) { return _mm_andnot_si128 (a, b); }
    template <int n>
    static I shiftLeft (I a)
    {
        return _mm_slli_epi32 (a, n);
    }
    template <int n>
    static I shiftRight (I a)
    {
        return _mm_srli_epi32 (a, n);
    }
    template <int n>
    static I shiftRightSigned (I a)
    {
        return _mm_srai_epi32 (a, n);
    }
    static I equal (I a, I b) { return _mm_cmpeq_epi32 (a, b); }
    static I greater (I a, I b) { return _mm_cmpgt_epi32 (a, b); }

    static D splatDouble (double x) { return _mm_set1_pd (x); }
    static D lowHalf (F x) { return _mm_cvtps_pd (x); }
    static D highHalf (F x) { return _mm_cvtps_pd (_mm_movehl_ps (x, x)); }
    static F fromHalves (D lo, D hi) { return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)); }
    static D add (D a, D b) { return _mm_add_pd (a, b); }
    static D sub (D a, D b) { return _mm_sub_pd (a, b); }
    static D mul (D a, D b) { return _mm_mul_pd (a, b); }
    static D mulAdd (D a, D b, D c) { return EmulatedFmaSse2::mulAdd (a, b, c); }
    static D negMulAdd (D a, D b, D c)
    {
        return EmulatedFmaSse2::mulAdd (_mm_xor_pd (a, _mm_set1_pd (-0.0)), b, c);
    }
    static D mulSub (D a, D b, D c)
    {
        return EmulatedFmaSse2::mulAdd (a, b, _mm_xor_pd (c, _mm_set1_pd (-0.0)));
    }
    // The same with `narrow` a float widened or a small integer in each lane.
    static D mulAddWidened (D a, D narrow, D c) { return EmulatedFmaSse2::mulAddWidened (a, narrow, c); }
    static D mulAddOntoLarger (D a, D b, D c) { return EmulatedFmaSse2::mulAddOntoLarger (a, b, c); }
    static D mulAddWidenedOntoLarger (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidenedOntoLarger (a, narrow, c);
    }
    static D mulAddOntoMuchLarger (D a, D b, D c) { return EmulatedFmaSse2::mulAddOntoMuchLarger (a, b, c); }
    static D mulAddWidenedOntoMuchLarger (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidenedOntoMuchLarger (a, narrow, c);
    }
    static D mulAddOntoLargerOftenMuchLarger (D a, D b, D c)
    {
        return EmulatedFmaSse2::mulAddOntoLargerOftenMuchLarger (a, b, c);
    }
    static D mulAddOntoMuchLargerInBinade (D a, D b, D c, D halfUlp)
    {
        return EmulatedFmaSse2::mulAddOntoMuchLargerInBinade (a, b, c, halfUlp);
    }
    static D mulAddOntoMuchLargerNearOne (D a, D b, D c)
    {
        return EmulatedFmaSse2::mulAddOntoMuchLargerNearOne (a, b, c);
    }
    static D mulAddWidenedOntoMuchLargerInBinade (D a, D narrow, D c, D halfUlp)
    {
        return EmulatedFmaSse2::mulAddWidenedOntoMuchLargerInBinade (a, narrow, c, halfUlp);
    }
    static D mulAddWidenedExactHead (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidenedExactHead (a, narrow, c);
    }
    static D negMulAddWidenedExactHead (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidenedExactHead (_mm_xor_pd (a, _mm_set1_pd (-0.0)), narrow, c);
    }
    static D mulAddWidenedExactHeadOntoNonZero (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidenedExactHeadOntoNonZero (a, narrow, c);
    }
    static D negMulAddWidenedExactHeadOntoNonZero (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidenedExactHeadOntoNonZero (_mm_xor_pd (a, _mm_set1_pd (-0.0)), narrow,
                                                                   c);
    }
    static D mulSubWidenedExactHead (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidenedExactHead (a, narrow, _mm_xor_pd (c, _mm_set1_pd (-0.0)));
    }
    static D negMulAddWidened (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidened (_mm_xor_pd (a, _mm_set1_pd (-0.0)), narrow, c);
    }
    static D mulSubWidened (D a, D narrow, D c)
    {
        return EmulatedFmaSse2::mulAddWidened (a, narrow, _mm_xor_pd (c, _mm_set1_pd (-0.0)));
    }
    static D absolute (D x) { return _mm_andnot_pd (_mm_set1_pd (-0.0), x); }
    static D flipSign (D x, L mask)
    {
        return _mm_xor_pd (x, _mm_and_pd (_mm_castsi128_pd (mask), _mm_set1_pd (-0.0)));
    }
    static int atLeast (D a, D b) { return _mm_movemask_pd (_mm_cmpge_pd (a, b)); }
    // One bit per double lane, set where its mask is (a whole-lane mask, as bitMask gives).
    static int doubleLaneMask (L mask) { return _mm_movemask_pd (_mm_castsi128_pd (mask)); }
    static L splatLong (int64_t x) { return _mm_set1_epi64x (x); }
    static D select (L mask, D a, D b)
    {
        const auto m = _mm_castsi128_pd (mask);
        return _mm_or_pd (_mm_and_pd (m, a), _mm_andnot_pd (m, b));
    }
    static L bits (D x) { return _mm_castpd_si128 (x); }
    static D asDouble (L x) { return _mm_castsi128_pd (x); }
    static L addLong (L a, L b) { return _mm_add_epi64 (a, b); }
    template <int n>
    static L shiftLeftLong (L a)
    {
        return _mm_slli_epi64 (a, n);
    }

    // Table lookups, one lane at a time: SSE2 has no gather.
    static L gatherLong (const uint64_t* table, L index)
    {
        alignas (16) int64_t i[2];
        _mm_store_si128 (reinterpret_cast<__m128i*> (i), index);
        return _mm_set_epi64x (static_cast<int64_t> (table[i[1]]), static_cast<int64_t> (table[i[0]]));
    }
    static D gatherDouble (const double* table, H index)
    {
        alignas (16) int32_t i[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (i), index);
        return _mm_set_pd (table[i[1]], table[i[0]]);
    }
    static H lowInts (I x) { return x; }
    static H highInts (I x) { return _mm_unpackhi_epi64 (x, x); }
    static D toDouble (H x) { return _mm_cvtepi32_pd (x); }
    static H truncateToInt (D x) { return _mm_cvttpd_epi32 (x); }
    // Every bit of a double lane set where the given bit of its 32-bit integer is.
    template <int bit>
    static L bitMask (H x)
    {
        const auto twice = _mm_unpacklo_epi32 (x, x);
        return _mm_srai_epi32 (_mm_slli_epi32 (twice, 31 - bit), 31);
    }

    // The 32-bit integers of a half.
    static H splatHalfInts (int32_t x) { return _mm_set1_epi32 (x); }
    static H addHalfInts (H a, H b) { return _mm_add_epi32 (a, b); }
    static H xorHalfInts (H a, H b) { return _mm_xor_si128 (a, b); }
    template <int n>
    static H shiftRightHalfInts (H a)
    {
        return _mm_srli_epi32 (a, n);
    }
    template <int n>
    static H shiftRightSignedHalfInts (H a)
    {
        return _mm_srai_epi32 (a, n);
    }
};
} // namespace halvane::vecmath
