#pragma once

// Included only by the kernel files of one instruction set each, which instantiate the kernels
// with their own multiply-add (EmulatedFma, HardwareFma), so no two sets share a symbol.
#include "LibmConstants.h"
#include "WidenedMulAdd.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace halvane::vecmath
{
// The engine's tanhf, expf, sinf, cosf and powf for one value: the reference library's arithmetic
// (glibc 2.36 as built for processors with FMA), operation for operation, for every float input,
// its special cases included, with no call into the C library. `Fma::mulAdd (a, b, c)` is a * b + c
// rounded once, wherever that library's compiler fused the two. The results, NaN payloads
// included, are those of x86-64 arithmetic in the default rounding mode.
template <class Fma>
struct ScalarKernels
{
    static float tanh (float x)
    {
        const uint32_t bits = bitsOf (x);
        const uint32_t magnitude = bits & 0x7fffffffu;
        const bool negative = (bits >> 31) != 0;
        if (magnitude >= 0x7f800000u)
            return magnitude == 0x7f800000u ? (negative ? -1.0f : 1.0f) : quietened (x);
        if (magnitude < 0x24000000u) // |x| < 2^-55, and zero
            return x * (1.0f + x);

        float z = 1.0f;
        if (magnitude < 0x41b00000u) // |x| < 22; above, tanh rounds to 1
        {
            const float twiceAbs = 2.0f * std::abs (x);
            if (magnitude >= 0x3f800000u)
                z = 1.0f - 2.0f / (expm1ForTanh (twiceAbs) + 2.0f);
            else
            {
                const float t = expm1ForTanh (-twiceAbs);
                z = -t / (t + 2.0f);
            }
        }
        return negative ? -z : z;
    }

    static float exp (float x)
    {
        const uint32_t top = topBits (x);
        if (top >= topBits (88.0f))
        {
            if (bitsOf (x) == 0xff800000u) // -infinity
                return 0.0f;
            if (top >= topBits (std::numeric_limits<float>::infinity()))
                return x == x ? x : quietened (x);
            if (x > 0x1.62e42ep6f) // above ln(2^128)
                return std::numeric_limits<float>::infinity();
            if (x < -0x1.9fe368p6f) // below ln(2^-150)
                return 0.0f;
            if (x < -0x1.9d1d9ep6f) // below ln(2^-149): the library's rounding of its underflow
                return std::numeric_limits<float>::denorm_min();
        }
        // x / ln2 = (k + r) / 32, k rounded to nearest through the adder.
        const double xd = x;
        // The product far below the shift, and within 1/2 of kd, which is zero wherever the product
        // is below 1/2 (EmulatedFma::mulAddWidenedExactHead).
        // The sum stays within 2^13 of the shift, inside its binade.
        const double shifted =
            mulAddWidenedOntoMuchLargerInBinade<Fma> (libm::expScale, xd, libm::roundingShift, shiftHalfUlp);
        const double kd = shifted - libm::roundingShift;
        const double r = mulAddWidenedExactHead<Fma> (libm::expScale, xd, -kd);
        return static_cast<float> (exp2FromReduced (bitsOf (shifted), r, libm::expPoly, expPoly1HalfUlp));
    }

    static float sin (float x) { return sineOrCosineOf (x, false); }

    static float cos (float x) { return sineOrCosineOf (x, true); }

    static float pow (float x, float y)
    {
        uint32_t ix = bitsOf (x);
        const uint32_t iy = bitsOf (y);
        uint64_t signBias = 0;
        if (ix - 0x00800000u >= 0x7f800000u - 0x00800000u || zeroInfinityOrNan (iy))
        {
            if (zeroInfinityOrNan (iy))
                return powOfSpecialExponent (x, y);
            if (zeroInfinityOrNan (ix))
                return powOfSpecialBase (x, y);
            if ((ix >> 31) != 0) // negative finite x: only integral y have a real power
            {
                const int yInteger = integerKind (iy);
                if (yInteger == notAnInteger)
                    return invalid (x);
                if (yInteger == oddInteger)
                    signBias = negativeResultBias;
                ix &= 0x7fffffffu;
            }
            if (ix < 0x00800000u) // subnormal: made normal, with the exponent's bias taken off
                ix = (bitsOf (x * 0x1p23f) & 0x7fffffffu) - (23u << 23);
        }

        const double yLogX = static_cast<double> (y) * log2OfBits (ix);
        if (((bitsOf (yLogX) >> 47) & 0xffff) >= (bitsOf (126.0) >> 47))
        {
            const bool negative = signBias != 0;
            if (yLogX > 0x1.fffffffd1d571p+6) // above 2^128 less half an ulp
                return negative ? -std::numeric_limits<float>::infinity()
                                : std::numeric_limits<float>::infinity();
            if (yLogX <= -150.0)
                return negative ? -0.0f : 0.0f;
            if (yLogX < -149.0)
                return negative ? -std::numeric_limits<float>::denorm_min()
                                : std::numeric_limits<float>::denorm_min();
        }
        return static_cast<float> (exp2OfProduct (yLogX, signBias));
    }

private:
    static constexpr float smallArgumentLimit = 0x1.921FB6p-1f; // pi/4, compared in its top bits
    static constexpr int notAnInteger = 0, oddInteger = 1, evenInteger = 2;
    static constexpr uint64_t negativeResultBias = uint64_t{1} << (libm::exp2TableBits + 11);

    template <class To, class From>
    static To bitCast (From x)
    {
        static_assert (sizeof (To) == sizeof (From));
        To y;
        std::memcpy (&y, &x, sizeof y);
        return y;
    }
    static uint32_t bitsOf (float x) { return bitCast<uint32_t> (x); }
    static uint64_t bitsOf (double x) { return bitCast<uint64_t> (x); }
    static float floatOf (uint32_t b) { return bitCast<float> (b); }
    static double doubleOf (uint64_t b) { return bitCast<double> (b); }

    // The sign, exponent and top mantissa bit less the sign: the ranges are told apart by these.
    static uint32_t topBits (float x) { return (bitsOf (x) >> 20) & 0x7ff; }

    // A NaN as arithmetic passes it on: its payload, made quiet.
    static float quietened (float nan) { return floatOf (bitsOf (nan) | 0x00400000u); }

    // The result of an invalid operation (0/0, inf - inf): the processor's default NaN, or a
    // NaN argument passed on.
    static float invalid (float x) { return x == x ? floatOf (0xffc00000u) : quietened (x); }

    // expm1f for the arguments tanh gives it: 2|x| for |x| in [1, 22) and -2|x| for |x| in
    // [2^-55, 1), so none of the library's overflow and saturation cases. Reduced by k ln2 (in a
    // high and a low part) where |x| > ln2 / 2, a rational approximation, then k put back into the
    // exponent, each branch in the library's order.
    static float expm1ForTanh (float x)
    {
        constexpr float ln2High = 6.9313812256e-01f, ln2Low = 9.0580006145e-06f;
        constexpr float invLn2 = 1.4426950216e+00f;
        const uint32_t magnitude = bitsOf (x) & 0x7fffffffu;
        const bool negative = x < 0.0f;

        int k = 0;
        float c = 0.0f;
        if (magnitude > 0x3eb17218u) // |x| > ln2 / 2
        {
            float high, low;
            if (magnitude < 0x3f851592u) // |x| < 1.5 ln2
            {
                high = negative ? x + ln2High : x - ln2High;
                low = negative ? -ln2Low : ln2Low;
                k = negative ? -1 : 1;
            }
            else
            {
                k = static_cast<int> (invLn2 * x + (negative ? -0.5f : 0.5f));
                const float kf = static_cast<float> (k);
                high = x - kf * ln2High; // exact
                low = kf * ln2Low;
            }
            x = high - low;
            c = (high - x) - low;
        }
        else if (magnitude < 0x33000000u) // |x| < 2^-25
            return x;

        const float halfX = 0.5f * x;
        const float halfSquare = x * halfX;
        const float r1 =
            1.0f +
            halfSquare *
                (-3.3333335072e-02f +
                 halfSquare *
                     (1.5873016091e-03f +
                      halfSquare * (-7.9365076090e-05f +
                                    halfSquare * (4.0082177293e-06f + halfSquare * -2.0109921195e-07f))));
        float t = 3.0f - r1 * halfX;
        float e = halfSquare * ((r1 - t) / (6.0f - x * t));
        if (k == 0)
            return x - (x * e - halfSquare);

        e = x * (e - c) - c;
        e -= halfSquare;
        if (k == -1)
            return 0.5f * (x - e) - 0.5f;
        if (k == 1)
            return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);
        const auto withExponentAdded = [k] (float y)
        { return floatOf (bitsOf (y) + (static_cast<uint32_t> (k) << 23)); };
        if (k <= -2 || k > 56)
            return withExponentAdded (1.0f - (e - x)) - 1.0f;
        if (k < 23)
        {
            t = floatOf (0x3f800000u - (0x1000000u >> k)); // 1 - 2^-k
            return withExponentAdded (t - (e - x));
        }
        t = floatOf (static_cast<uint32_t> (0x7f - k) << 23); // 2^-k
        return withExponentAdded ((x - (e + t)) + 1.0f);
    }

    // 2^(k/32) * 2^(r/32) for the integer k in `kBits`'s low bits: the table entry, the exponent
    // shifted in, and the cubic in r.
    // Half the ulps of the addends whose sums stay inside their binades (mulAddOntoMuchLargerInBinade).
    static constexpr double shiftHalfUlp = halfUlpOf (libm::roundingShift);
    static constexpr double a1HalfUlp = halfUlpOf (libm::log2Poly[1]),
                            a3HalfUlp = halfUlpOf (libm::log2Poly[3]);
    static constexpr double s1HalfUlp = halfUlpOf (libm::sinPoly[1]),
                            c2HalfUlp = halfUlpOf (libm::cosPoly[3]);
    static constexpr double expPoly1HalfUlp = halfUlpOf (libm::expPoly[1]);
    static constexpr double exp2Poly1HalfUlp = halfUlpOf (libm::exp2Poly[1]);

    static double exp2FromReduced (uint64_t kBits, double r, const double* poly, double poly1HalfUlp)
    {
        const uint64_t entry = libm::exp2Table[kBits % libm::exp2TableSize];
        const double scale = doubleOf (entry + (kBits << (52 - libm::exp2TableBits)));
        // |r| is at most half a step of the table, so each product is below 1/90 of the term it
        // is added to.
        // The first sum stays inside poly[1]'s binade (ExpKernel.h).
        const double z = mulAddOntoMuchLargerInBinade<Fma> (poly[0], r, poly[1], poly1HalfUlp);
        const double r2 = r * r;
        double y = mulAddOntoMuchLargerNearOne<Fma> (poly[2], r, 1.0);
        y = mulAddOntoMuchLargerNearOne<Fma> (z, r2, y);
        return y * scale;
    }

    static float sineOrCosineOf (float x, bool cosine)
    {
        const uint32_t top = topBits (x);
        if (top < topBits (smallArgumentLimit))
        {
            if (top < topBits (0x1p-12f))
                return cosine ? 1.0f : x;
            const double xd = x;
            return sineOrCosine (xd, xd * xd, cosine ? 1 : 0, false);
        }
        int quadrant = 0, signedQuadrant = 0;
        double reduced = 0.0;
        if (!reduce (x, reduced, quadrant, signedQuadrant))
            return invalid (x);
        // The quadrant counted with the argument's sign gives the signs: the reduced value's
        // (quadrants 1 and 2) and the cosine polynomial's terms' (quadrants 2 and 3). The cosine
        // evaluates the polynomial of the other parity in the same quadrant.
        const bool negated = ((signedQuadrant ^ (signedQuadrant >> 1)) & 1) != 0;
        return sineOrCosine (negated ? -reduced : reduced, reduced * reduced,
                             cosine ? quadrant ^ 1 : quadrant, (signedQuadrant & 2) != 0);
    }

    // x mod pi/2 in double, its quadrant, and the quadrant counted with the argument's sign (the
    // same below 120, where the reduction keeps the sign). False for infinities and NaN.
    static bool reduce (float x, double& reduced, int& quadrant, int& signedQuadrant)
    {
        const uint32_t top = topBits (x);
        if (top < topBits (120.0f))
        {
            // One multiply-subtract: the quadrant count scaled by 2^24, truncated with a bias of half.
            const double xd = x;
            const double scaled = xd * libm::halfPiInverseScaled;
            quadrant = (static_cast<int32_t> (scaled) + 0x800000) >> 24;
            // The quadrant is zero, or x at least pi/4 and within pi/4 of its multiple of pi/2; x is
            // at least pi/4 in any case here, so not zero.
            reduced =
                mulAddWidenedExactHeadOntoNonZero<Fma> (libm::halfPi, -static_cast<double> (quadrant), xd);
            signedQuadrant = quadrant;
            return true;
        }
        if (top >= topBits (std::numeric_limits<float>::infinity()))
            return false;
        reduced = reduceLarge (bitsOf (x), quadrant);
        signedQuadrant = quadrant + static_cast<int> (bitsOf (x) >> 31);
        return true;
    }

    // |x| mod pi/2 for |x| >= 120 in fixed point: the 24-bit mantissa times the 96 bits of 4/pi
    // that matter for its exponent leaves the quadrant in the top two bits of a 64-bit remainder.
    static double reduceLarge (uint32_t bits, int& quadrant)
    {
        const uint32_t* window = &libm::fourOverPiBits[(bits >> 26) & 15];
        const int shift = static_cast<int> ((bits >> 23) & 7);
        const uint32_t mantissa = ((bits & 0xffffffu) | 0x800000u) << shift;
        uint64_t low = static_cast<uint32_t> (mantissa * window[0]);
        const uint64_t middle = static_cast<uint64_t> (mantissa) * window[4];
        const uint64_t high = static_cast<uint64_t> (mantissa) * window[8];
        low = (high >> 32) | (low << 32);
        low += middle;
        const uint64_t n = (low + (uint64_t{1} << 61)) >> 62;
        low -= n << 62;
        quadrant = static_cast<int> (n);
        return static_cast<double> (static_cast<int64_t> (low)) * libm::twoPiOver2To64;
    }

    // The sine polynomial of x in even quadrants, the cosine polynomial of x2 = x^2 in odd ones,
    // the cosine's terms negated where asked. |x| <= pi/4 and x is not zero, so every step's addend
    // outweighs its product, all but c1's eightfold at least (the bounds are in SinKernel.h, whose
    // steps these are).
    static float sineOrCosine (double x, double x2, int quadrant, bool negateCosine)
    {
        if ((quadrant & 1) == 0)
        {
            const double x3 = x * x2;
            const double s1 =
                mulAddOntoMuchLargerInBinade<Fma> (x2, libm::sinPoly[2], libm::sinPoly[1], s1HalfUlp);
            const double x7 = x3 * x2;
            const double s = mulAddOntoMuchLarger<Fma> (x3, libm::sinPoly[0], x);
            return static_cast<float> (mulAddOntoMuchLarger<Fma> (x7, s1, s));
        }
        const double sign = negateCosine ? -1.0 : 1.0;
        const double x4 = x2 * x2;
        const double c2 = mulAddOntoMuchLargerInBinade<Fma> (x2, sign * libm::cosPoly[4],
                                                             sign * libm::cosPoly[3], c2HalfUlp);
        const double c1 = mulAddOntoLarger<Fma> (x2, sign * libm::cosPoly[1], sign * libm::cosPoly[0]);
        const double x6 = x4 * x2;
        const double c = mulAddOntoMuchLargerNearOne<Fma> (x4, sign * libm::cosPoly[2], c1);
        return static_cast<float> (mulAddOntoMuchLargerNearOne<Fma> (x6, c2, c));
    }

    // Zero, an infinity or a NaN, from the bits.
    static bool zeroInfinityOrNan (uint32_t bits) { return 2 * bits - 1 >= 2u * 0x7f800000u - 1; }

    static bool signalling (float x) { return 2 * (bitsOf (x) ^ 0x00400000u) > 2u * 0x7fc00000u; }

    // x + y where one of them is a NaN: the first NaN operand, made quiet.
    static float nanOf (float x, float y) { return x != x ? quietened (x) : quietened (y); }

    static int integerKind (uint32_t bits)
    {
        const int exponent = static_cast<int> ((bits >> 23) & 0xff);
        if (exponent < 0x7f)
            return notAnInteger;
        if (exponent > 0x7f + 23)
            return evenInteger;
        const uint32_t unitBit = 1u << (0x7f + 23 - exponent);
        if ((bits & (unitBit - 1)) != 0)
            return notAnInteger;
        return (bits & unitBit) != 0 ? oddInteger : evenInteger;
    }

    // y zero, infinite or NaN.
    static float powOfSpecialExponent (float x, float y)
    {
        const uint32_t ix = bitsOf (x), iy = bitsOf (y);
        if (2 * iy == 0)
            return signalling (x) ? quietened (x) : 1.0f;
        if (ix == 0x3f800000u)
            return signalling (y) ? quietened (y) : 1.0f;
        if (2 * ix > 2u * 0x7f800000u || 2 * iy > 2u * 0x7f800000u)
            return nanOf (x, y);
        if (2 * ix == 2 * 0x3f800000u)
            return 1.0f;
        if ((2 * ix < 2 * 0x3f800000u) == ((iy & 0x80000000u) == 0))
            return 0.0f; // |x| < 1 with y = inf, or |x| > 1 with y = -inf
        return y * y;
    }

    // x zero, infinite or NaN, y finite and not zero.
    static float powOfSpecialBase (float x, float y)
    {
        const uint32_t ix = bitsOf (x), iy = bitsOf (y);
        float x2 = x * x;
        const bool oddPower = (ix & 0x80000000u) != 0 && integerKind (iy) == oddInteger;
        if (oddPower)
            x2 = -x2;
        if (2 * ix == 0 && (iy & 0x80000000u) != 0)
            return oddPower ? -std::numeric_limits<float>::infinity()
                            : std::numeric_limits<float>::infinity();
        return (iy & 0x80000000u) != 0 ? 1.0f / x2 : x2;
    }

    // log2 of the positive normal float with bits `ix` (or a subnormal's normalised bits): x = 2^k z
    // with z near one of 16 centres c, log2(x) = k + log2(c) + log1p(z/c - 1) / ln2 by a quintic.
    static double log2OfBits (uint32_t ix)
    {
        const uint32_t offset = ix - libm::log2Offset;
        const uint32_t index = (offset >> (23 - libm::log2TableBits)) % (1u << libm::log2TableBits);
        const uint32_t top = offset & 0xff800000u;
        const double z = floatOf (ix - top);
        const int k = static_cast<int32_t> (top) >> 23;

        // invc * z is within 1/16 of 1.
        const double r = mulAddWidenedExactHeadOntoNonZero<Fma> (libm::log2InvC[index], z, -1.0);
        const double y0 = libm::log2LogC[index] + static_cast<double> (k);
        const double r2 = r * r;
        // |r| < 1/16, so each product is below 1/20 of the constant term it is added to.
        // Their sums stay inside the binades of a1 and a3 (PowKernel.h).
        double y = mulAddOntoMuchLargerInBinade<Fma> (libm::log2Poly[0], r, libm::log2Poly[1], a1HalfUlp);
        const double p =
            mulAddOntoMuchLargerInBinade<Fma> (libm::log2Poly[2], r, libm::log2Poly[3], a3HalfUlp);
        const double r4 = r2 * r2;
        // As PowKernel.h's yLog2x: y0 is +0 or outweighs a4 r, q each of the r^2 and r^4 terms
        // added to it (a subnormal's k only makes y0 larger).
        double q = mulAddOntoLargerOftenMuchLarger<Fma> (libm::log2Poly[4], r, y0);
        q = mulAddOntoMuchLarger<Fma> (p, r2, q);
        y = mulAddOntoMuchLarger<Fma> (y, r4, q);
        return y;
    }

    // 2^xd for |xd| < 150, negative where `signBias` is set: xd rounded to k/32 through the adder
    // (no multiply to fuse), then the table and the cubic.
    static double exp2OfProduct (double xd, uint64_t signBias)
    {
        constexpr double shift = libm::roundingShift / libm::exp2TableSize;
        const double shifted = xd + shift;
        const double r = xd - (shifted - shift);
        return exp2FromReduced (bitsOf (shifted) + signBias, r, libm::exp2Poly, exp2Poly1HalfUlp);
    }
};
} // namespace halvane::vecmath
