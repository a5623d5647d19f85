#pragma once

// Only for translation units compiled for AVX2 and FMA.
#include <cstdint>
#include <immintrin.h>

namespace halvane::vecmath
{
// The processor's own fused multiply-add, for the scalar kernels of this instruction set.
struct HardwareFma
{
    static double mulAdd (double a, double b, double c)
    {
        return _mm_cvtsd_f64 (_mm_fmadd_sd (_mm_set_sd (a), _mm_set_sd (b), _mm_set_sd (c)));
    }
};

// Eight float lanes, worked in two halves of four double lanes, with fused multiply-adds.
struct Avx2
{
    static constexpr int lanes = 8;
    using ScalarFma = HardwareFma; // for the lanes the pack leaves to the scalar kernels
    using F = __m256;
    using I = __m256i;
    using D = __m256d;
    using L = __m256i;
    using H = __m128i;

    static F load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, F x) { _mm256_storeu_ps (p, x); }
    static F splat (float x) { return _mm256_set1_ps (x); }
    static F add (F a, F b) { return _mm256_add_ps (a, b); }
    static F sub (F a, F b) { return _mm256_sub_ps (a, b); }
    static F mul (F a, F b) { return _mm256_mul_ps (a, b); }
    static F div (F a, F b) { return _mm256_div_ps (a, b); }
    static F select (I mask, F a, F b) { return _mm256_blendv_ps (b, a, _mm256_castsi256_ps (mask)); }
    static I bits (F x) { return _mm256_castps_si256 (x); }
    static F asFloat (I x) { return _mm256_castsi256_ps (x); }
    static I truncateToInt (F x) { return _mm256_cvttps_epi32 (x); }
    static F toFloat (I x) { return _mm256_cvtepi32_ps (x); }
    static int laneMask (I mask) { return _mm256_movemask_ps (_mm256_castsi256_ps (mask)); }

    static I splatInt (int32_t x) { return _mm256_set1_epi32 (x); }
    static I addInt (I a, I b) { return _mm256_add_epi32 (a, b); }
    static I subInt (I a, I b) { return _mm256_sub_epi32 (a, b); }
    static I andInt (I a, I b) { return _mm256_and_si256 (a, b); }
    static I orInt (I a, I b) { return _mm256_or_si256 (a, b); }
    static I xorInt (I a, I b) { return _mm256_xor_si256 (a, b); }
    static I andNotInt (I a, I b) { return _mm256_andnot_si256 (a, b); }
    template <int n>
    static I shiftLeft (I a)
    {
        return _mm256_slli_epi32 (a, n);
    }
    template <int n>
    static I shiftRight (I a)
    {
        return _mm256_srli_epi32 (a, n);
    }
    template <int n>
    static I shiftRightSigned (I a)
    {
        return _mm256_srai_epi32 (a, n);
    }
    static I equal (I a, I b) { return _mm256_cmpeq_epi32 (a, b); }
    static I greater (I a, I b) { return _mm256_cmpgt_epi32 (a, b); }

    static D splatDouble (double x) { return _mm256_set1_pd (x); }
    static D lowHalf (F x) { return _mm256_cvtps_pd (_mm256_castps256_ps128 (x)); }
    static D highHalf (F x) { return _mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)); }
    static F fromHalves (D lo, D hi)
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (lo)), _mm256_cvtpd_ps (hi), 1);
    }
    static D add (D a, D b) { return _mm256_add_pd (a, b); }
    static D sub (D a, D b) { return _mm256_sub_pd (a, b); }
    static D mul (D a, D b) { return _mm256_mul_pd (a, b); }
    static D mulAdd (D a, D b, D c) { return _mm256_fmadd_pd (a, b, c); }
    static D negMulAdd (D a, D b, D c) { return _mm256_fnmadd_pd (a, b, c); }
    static D mulSub (D a, D b, D c) { return _mm256_fmsub_pd (a, b, c); }
    static D absolute (D x) { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), x); }
    static D flipSign (D x, L mask)
    {
        return _mm256_xor_pd (x, _mm256_and_pd (_mm256_castsi256_pd (mask), _mm256_set1_pd (-0.0)));
    }
    static int atLeast (D a, D b) { return _mm256_movemask_pd (_mm256_cmp_pd (a, b, _CMP_GE_OQ)); }
    static int doubleLaneMask (L mask) { return _mm256_movemask_pd (_mm256_castsi256_pd (mask)); }
    static L splatLong (int64_t x) { return _mm256_set1_epi64x (x); }
    static D select (L mask, D a, D b) { return _mm256_blendv_pd (b, a, _mm256_castsi256_pd (mask)); }
    static L bits (D x) { return _mm256_castpd_si256 (x); }
    static D asDouble (L x) { return _mm256_castsi256_pd (x); }
    static L addLong (L a, L b) { return _mm256_add_epi64 (a, b); }
    template <int n>
    static L shiftLeftLong (L a)
    {
        return _mm256_slli_epi64 (a, n);
    }

    static L gatherLong (const uint64_t* table, L index)
    {
        return _mm256_i64gather_epi64 (reinterpret_cast<const long long*> (table), index, 8);
    }
    static D gatherDouble (const double* table, H index) { return _mm256_i32gather_pd (table, index, 8); }

    // The entries of a table of 16 doubles for all eight lanes (at the index's low four bits, the
    // bits above ignored), lanes 0 to 3 in `low`, 4 to 7 in `high`. Each 32-bit word is picked from
    // registers by vpermps, which costs less here than two gathers of four doubles: the table's low
    // and high words in registers of their own (constants, where the table is one), the index in
    // the order 0 1 4 5 2 3 6 7, so that interleaving the two words within each 128-bit half gives
    // lanes 0 to 3, then 4 to 7.
    static void lookup16Doubles (const double* table, I index, D& low, D& high)
    {
        const I order = _mm256_permute4x64_epi64 (index, 0xd8);
        const F secondEight = _mm256_castsi256_ps (_mm256_slli_epi32 (order, 28)); // index bit 3 to the sign
        const auto words = [] (const double* entries, int pick)
        {
            // Entries 0 to 7 of `entries`, their low (pick 0) or high (1) words in order.
            const F first = _mm256_castpd_ps (_mm256_loadu_pd (entries));
            const F second = _mm256_castpd_ps (_mm256_loadu_pd (entries + 4));
            const F mixed =
                pick == 0 ? _mm256_shuffle_ps (first, second, 0x88) : _mm256_shuffle_ps (first, second, 0xdd);
            return _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (mixed), 0xd8));
        };
        const auto lookUp = [&] (int pick)
        {
            const F a = _mm256_permutevar8x32_ps (words (table, pick), order);
            const F b = _mm256_permutevar8x32_ps (words (table + 8, pick), order);
            return _mm256_blendv_ps (a, b, secondEight);
        };
        const F lowWords = lookUp (0), highWords = lookUp (1);
        low = _mm256_castps_pd (_mm256_unpacklo_ps (lowWords, highWords));
        high = _mm256_castps_pd (_mm256_unpackhi_ps (lowWords, highWords));
    }
    static H lowInts (I x) { return _mm256_castsi256_si128 (x); }
    static H highInts (I x) { return _mm256_extracti128_si256 (x, 1); }
    static D toDouble (H x) { return _mm256_cvtepi32_pd (x); }
    static H truncateToInt (D x) { return _mm256_cvttpd_epi32 (x); }
    template <int bit>
    static L bitMask (H x)
    {
        const auto twice = _mm256_permutevar8x32_epi32 (_mm256_castsi128_si256 (x),
                                                        _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3));
        return _mm256_srai_epi32 (_mm256_slli_epi32 (twice, 31 - bit), 31);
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
