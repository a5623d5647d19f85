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
        // Where the rounded product does not outweigh c (most of the logarithm's steps), the
        // cheaper sum of sumOntoLarger serves; an exact zero takes its sign as in roundedOnce.
        if (std::abs (productHigh) <= std::abs (c))
        {
            const double result = sumOntoLarger (c, productHigh, productLow);
            return std::abs (result) > 0.0 ? result : a * b + c;
        }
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
    // looking at. The polynomials' steps whose constant term outweighs the rest. A c of +0 serves
    // too where a * b is not -0: the fast two-sum is then exact as well (its low part zero) and
    // the result the rounded product.
    static double mulAddOntoLarger (double a, double b, double c)
    {
        double productHigh, productLow;
        exactProduct (a, b, productHigh, productLow);
        return sumOntoLarger (c, productHigh, productLow);
    }

    // Both at once: `narrow` a widened float or a small integer and |a * narrow| < |c|. The
    // rounding of a product to an integer through the adder.
    static double mulAddWidenedOntoLarger (double a, double narrow, double c)
    {
        double productHigh, productLow;
        exactProductWithNarrow (a, narrow, productHigh, productLow);
        return sumOntoLarger (c, productHigh, productLow);
    }

    // The same where |a * b| <= |c| / 8 is known (the polynomials' steps whose constant term far
    // outweighs the rest, the rounding of a product to an integer through the adder): c plus the
    // rounded product is then the fused result itself unless it fell on a midpoint between two
    // doubles, so the product's error is needed only there. The product's exponent is then at
    // least 3 below c's and the sum's at most 1 below, so the sum, its rounding error and the
    // midpoints beside it are all multiples of the product's ulp, while that error is at most half
    // of it: only a sum exactly on a midpoint can be moved off its rounding by the error.
    static double mulAddOntoMuchLarger (double a, double b, double c)
    {
        const double productHigh = a * b;
        const double sum = c + productHigh;
        if (onMidpoint (sum, productHigh - (sum - c)))
            return mulAddOntoLarger (a, b, c);
        return sum;
    }

    // Both: `narrow` a widened float or a small integer and |a * narrow| <= |c| / 8.
    static double mulAddWidenedOntoMuchLarger (double a, double narrow, double c)
    {
        const double productHigh = a * narrow;
        const double sum = c + productHigh;
        if (onMidpoint (sum, productHigh - (sum - c)))
            return mulAddWidenedOntoLarger (a, narrow, c);
        return sum;
    }

    // mulAddOntoMuchLarger where moreover c + a * b stays strictly inside c's binade (above its
    // power of two) for every argument: both gaps beside the sum are then c's ulp, and the sum lies
    // on a midpoint exactly where its error is half of it (`halfUlp`, half c's ulp), at most that
    // anywhere. A constant addend with a small product: one compare in place of the general test.
    static double mulAddOntoMuchLargerInBinade (double a, double b, double c, double halfUlp)
    {
        const double productHigh = a * b;
        const double sum = c + productHigh;
        if (!(std::abs (productHigh - (sum - c)) < halfUlp))
            return mulAddOntoLarger (a, b, c);
        return sum;
    }

    // mulAddOntoMuchLarger where moreover c + a * b lies in (1/2, 2) for every argument: the gaps
    // beside the sum are then 2^-52 above 1 and 2^-53 below it (or at 1 on its lower side), so a
    // sum on a midpoint has an error of exactly 2^-53 or 2^-54 in magnitude, and no error exceeds
    // 2^-53. Either magnitude takes the exact path (an error of exactly 2^-54 above 1, not a
    // midpoint, does so too: rare, and still exact). The polynomial steps onto sums near 1.
    static double mulAddOntoMuchLargerNearOne (double a, double b, double c)
    {
        constexpr double halfGapAbove = 0x1p-53, halfGapBelow = 0x1p-54;
        const double productHigh = a * b;
        const double sum = c + productHigh;
        const double error = std::abs (productHigh - (sum - c));
        if (!(error < halfGapAbove) || !(std::abs (error - halfGapBelow) > 0.0))
            return mulAddOntoLarger (a, b, c);
        return sum;
    }

    // Both: `narrow` a widened float or a small integer; the rounding through the adder.
    static double mulAddWidenedOntoMuchLargerInBinade (double a, double narrow, double c, double halfUlp)
    {
        const double productHigh = a * narrow;
        const double sum = c + productHigh;
        if (!(std::abs (productHigh - (sum - c)) < halfUlp))
            return mulAddWidenedOntoLarger (a, narrow, c);
        return sum;
    }

    // mulAddOntoLarger where the addend is often at least eight times the product: that case,
    // found at run time, takes mulAddOntoMuchLarger's shortcut.
    static double mulAddOntoLargerOftenMuchLarger (double a, double b, double c)
    {
        const double productHigh = a * b;
        if (std::abs (productHigh) <= std::abs (c) * 0.125)
        {
            const double sum = c + productHigh;
            if (!onMidpoint (sum, productHigh - (sum - c)))
                return sum;
        }
        return mulAddOntoLarger (a, b, c);
    }

    // Whether sum + error (sum rounded to nearest, error its exact rounding error) lies on the
    // midpoint between sum and a neighbour: then and only then twice the error reaches that
    // neighbour exactly. Any other non-zero error is below half the gap on its side, twice it
    // below the whole gap, and sum plus it rounds to sum or that neighbour, a step of 0 or the gap.
    static bool onMidpoint (double sum, double error)
    {
        const double twice = error + error;
        return std::abs (error) > 0.0 && !(std::abs (((sum + twice) - sum) - twice) > 0.0);
    }

    // a * narrow + c where c and the product's head (a's high half times `narrow`, exact) add up
    // exactly: the sum of that and the tail (a's low half times `narrow`, exact too) is then the
    // only rounding. The argument reductions, where c nearly cancels the product: c or `narrow`
    // zero; c an integer within 3/4 of -a * narrow with |a * narrow| >= 1/4 (the head then on a
    // grid of 2^-52, the sum below 1); or `narrow` an integer, a in [1, 2) and c a float of at
    // least 1/2 within 1 of -a * narrow (both on a grid of 2^-25). Each call site says which.
    static double mulAddWidenedExactHead (double a, double narrow, double c)
    {
        double aHigh, aLow;
        halves (a, aHigh, aLow);
        // Where `narrow` is zero the head carries the product's zero and its sign; the tail's
        // zero, whose sign is aLow's, must not turn a -0 sum of the head and c.
        const double tail = aLow * narrow;
        return (aHigh * narrow + c) + (std::abs (tail) > 0.0 ? tail : -0.0);
    }

    // The same where c is not zero: the sum of the head and c is then never -0 (a sum is -0 only
    // where both addends are), so the tail's zero cannot turn a sign, and an exact zero is +0 as
    // the fused result is. powf's logarithm (c = -1), sinf's reduction (c the argument).
    static double mulAddWidenedExactHeadOntoNonZero (double a, double narrow, double c)
    {
        double aHigh, aLow;
        halves (a, aHigh, aLow);
        return (aHigh * narrow + c) + aLow * narrow;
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

    // c + (productHigh + productLow) rounded once, for |productHigh| <= |c|. With the exact sum
    // s + e of c and productHigh, e is a multiple of productHigh's ulp, as are the offsets from s to
    // the midpoints beside it (or e is zero, and s + productLow is the only rounding), while
    // |productLow| is at most half that ulp: unless e is such an offset, e + productLow rounded
    // stays on e's side of every midpoint and s plus it rounds as the exact sum does. Where e is
    // one and productLow vanished into it, the sum would be a tie that productLow should decide:
    // that lane rounds productLow and e to odd first (rare: productLow must be below e's ulp).
    static double sumOntoLarger (double c, double productHigh, double productLow)
    {
        double sumHigh, sumLow;
        fastExactSum (c, productHigh, sumHigh, sumLow);
        const double tail = sumLow + productLow;
        if (std::abs (productLow) > 0.0 && !(std::abs (tail - sumLow) > 0.0))
            return sumHigh + sumRoundedToOdd (sumLow, productLow);
        return sumHigh + tail;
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
