#pragma once

// Only for the files compiled for the baseline instruction set (the scalar kernels); the AVX2
// kernels have the instruction itself, the SSE2 pack its own lane-wise copy of this.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace halvane::vecmath
{
// a * b + c rounded once, in double, on processors without fused multiply-add. The exact
// product is split in two doubles (Dekker, with Veltkamp's halving of each factor), added to c
// exactly (Knuth's two-sum), and the two low parts are summed rounded to odd before the final
// rounding to nearest: rounding to odd keeps the sticky information that a second rounding to
// nearest needs (Boldo and Melquiond), so the result is the fused one. Exact while the product's
// magnitude stays above about 2^-969 and the factors below 2^995, which holds wherever the
// kernels use the result.
struct EmulatedFma
{
    static double mulAdd (double a, double b, double c)
    {
        double productHigh, productLow;
        exactProduct (a, b, productHigh, productLow);
        return roundedOnce (a, b, c, productHigh, productLow);
    }

    // The same where `narrow` has at most 27 significant bits (a float widened to double, a small
    // integer): its partial products with the halves of `a` are exact as they are, so `narrow`
    // needs no splitting.
    static double mulAddWidened (double a, double narrow, double c)
    {
        double productHigh, productLow;
        exactProductWithNarrow (a, narrow, productHigh, productLow);
        return roundedOnce (a, narrow, c, productHigh, productLow);
    }

    // The same where |a * b| < |c| is known: c + a * b is then added by Dekker's fast two-sum and
    // cannot cancel to zero, so neither the ordering of the addends nor the zero's sign needs
    // looking at. The polynomials' steps whose constant term outweighs the rest.
    static double mulAddOntoLarger (double a, double b, double c)
    {
        double productHigh, productLow;
        exactProduct (a, b, productHigh, productLow);
        double sumHigh, sumLow;
        fastExactSum (c, productHigh, sumHigh, sumLow);
        return sumHigh + sumRoundedToOdd (sumLow, productLow);
    }

private:
    static constexpr double veltkampSplitter = 134217729.0; // 2^27 + 1

    // c + (productHigh + productLow), the exact a * b, rounded once.
    static double roundedOnce (double a, double b, double c, double productHigh, double productLow)
    {
        double sumHigh, sumLow;
        exactSum (c, productHigh, sumHigh, sumLow);
        const double result = sumHigh + sumRoundedToOdd (sumLow, productLow);
        // An exact zero takes its sign from a * b and c as a plain sum would, exact in that case.
        return std::abs (result) > 0.0 ? result : a * b + c;
    }

    static void halves (double a, double& high, double& low)
    {
        const double t = veltkampSplitter * a;
        high = t - (t - a);
        low = a - high;
    }

    static void exactProduct (double a, double b, double& high, double& low)
    {
        high = a * b;
        double aHigh, aLow, bHigh, bLow;
        halves (a, aHigh, aLow);
        halves (b, bHigh, bLow);
        low = (((aHigh * bHigh - high) + aHigh * bLow) + aLow * bHigh) + aLow * bLow;
    }

    // Dekker's product with the narrow factor whole: aHigh * narrow is within a factor of two of
    // the rounded product (Sterbenz), and the two terms add up to the representable error.
    static void exactProductWithNarrow (double a, double narrow, double& high, double& low)
    {
        high = a * narrow;
        double aHigh, aLow;
        halves (a, aHigh, aLow);
        low = (aHigh * narrow - high) + aLow * narrow;
    }

    // a + b exactly, for |a| >= |b|.
    static void fastExactSum (double a, double b, double& high, double& low)
    {
        high = a + b;
        low = b - (high - a);
    }

    static void exactSum (double a, double b, double& high, double& low)
    {
        high = a + b;
        const double bPart = high - a;
        low = (a - (high - bPart)) + (b - bPart);
    }

    // Where a + b is not exact, the neighbour of the rounded sum whose last bit is odd: moving
    // away from zero that is bits | 1, towards zero (bits - 1) | 1, whichever bit the sum had.
    static double sumRoundedToOdd (double a, double b)
    {
        double sum, error;
        exactSum (a, b, sum, error);
        if (!(std::abs (error) > 0.0)) // exact
            return sum;
        uint64_t bits;
        std::memcpy (&bits, &sum, sizeof bits);
        const bool towardsZero = std::signbit (error) != std::signbit (sum);
        bits = (towardsZero ? bits - 1 : bits) | 1u;
        std::memcpy (&sum, &bits, sizeof sum);
        return sum;
    }
};

} // namespace halvane::vecmath
