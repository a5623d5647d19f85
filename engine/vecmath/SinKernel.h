#pragma once

#include "LaneLoop.h"
#include "LibmConstants.h"
#include "ScalarKernels.h"
#include "WidenedMulAdd.h"

namespace halvane::vecmath
{
// The polynomials' steps. The remainder is at most pi/4 in magnitude (to a few units of rounding),
// so x2 < 0.617, and it is not zero wherever a lane's result is kept (no float from 2^-12 up is a
// multiple of pi/2 in double), so each step's addend outweighs its product for every argument:
// the largest |product| / |addend| is 0.015 in s1, 0.103 in s (|x3 * sinPoly[0]| <= x2 |xs| / 6),
// 0.0023 in the sine (s >= 0.89 |xs|), 0.011 in c2, 0.31 in c1, 0.023 in c (c1 >= 0.69) and
// 0.0005 in the cosine (c >= c1). Every step adds onto the larger addend, and all but c1 onto one
// at least eight times the product (mulAddOntoMuchLarger).

// The sine polynomial of the remainder, taken in the even quadrants.
template <class P>
HALVANE_PACK_INLINE typename P::D sinePolynomial (typename P::D reduced, typename P::D x2, typename P::H n)
{
    using D = typename P::D;
    const auto d = [] (double v) { return P::splatDouble (v); };
    // Negated in quadrant 2, where (among the even ones) n ^ (n >> 1) is odd.
    const auto negative = P::template bitMask<0> (P::xorHalfInts (n, P::template shiftRightHalfInts<1> (n)));
    const D xs = P::flipSign (reduced, negative);
    const D x3 = P::mul (xs, x2);
    // s1 stays within 1.5 % of sinPoly[1] (1.07 * 2^-7), inside its binade.
    constexpr double s1HalfUlp = halfUlpOf (libm::sinPoly[1]);
    const D s1 =
        mulAddOntoMuchLargerInBinade<P> (x2, d (libm::sinPoly[2]), d (libm::sinPoly[1]), d (s1HalfUlp));
    const D x7 = P::mul (x3, x2);
    const D s = mulAddOntoMuchLarger<P> (x3, d (libm::sinPoly[0]), xs);
    return mulAddOntoMuchLarger<P> (s1, x7, s);
}

// The cosine polynomial of the remainder's square, taken in the odd quadrants and negated in
// quadrant 3 (where bit 1 of n is set).
template <class P>
HALVANE_PACK_INLINE typename P::D cosinePolynomial (typename P::D x2, typename P::H n)
{
    using D = typename P::D;
    const auto d = [] (double v) { return P::splatDouble (v); };
    const D x4 = P::mul (x2, x2);
    // c2 stays within 1.1 % of cosPoly[3] (-1.42 * 2^-10), inside its binade.
    constexpr double c2HalfUlp = halfUlpOf (libm::cosPoly[3]);
    const D c2 =
        mulAddOntoMuchLargerInBinade<P> (x2, d (libm::cosPoly[4]), d (libm::cosPoly[3]), d (c2HalfUlp));
    const D c1 = mulAddOntoLarger<P> (x2, d (libm::cosPoly[1]), d (libm::cosPoly[0]));
    const D x6 = P::mul (x4, x2);
    // c1 is in [0.69, 1], and the two sums after it stay within 2.3 % of it, in (1/2, 2).
    const D c = mulAddOntoMuchLargerNearOne<P> (x4, d (libm::cosPoly[2]), c1);
    return P::flipSign (mulAddOntoMuchLargerNearOne<P> (c2, x6, c), P::template bitMask<1> (n));
}

// sinf as glibc computes it for |x| < 120, in double: n = round(2x / pi) from the scaled product
// truncated with a bias of half a quadrant, x - n pi/2 (one fused multiply-add, as in its build
// for processors with FMA), then the sine polynomial of the signed remainder in even quadrants and the
// cosine polynomial, negated in quadrants 2 and 3, in odd ones. Below pi/4 this is the same
// arithmetic as glibc's own small-argument path, with n = 0. |x| < 2^-12 returns x; larger
// arguments, infinities and NaN go to the scalar kernel. A polynomial is evaluated only where some
// lane of the half takes it (the lanes whose results are dropped count too): nearby arguments, as
// a signal's consecutive phases, mostly share a quadrant's parity.
template <class P>
HALVANE_PACK_INLINE typename P::D sinHalf (typename P::D x)
{
    using D = typename P::D;
    const auto d = [] (double v) { return P::splatDouble (v); };
    using H = typename P::H;
    const H scaled = P::truncateToInt (P::mul (x, d (libm::halfPiInverseScaled)));
    const H n =
        P::template shiftRightSignedHalfInts<24> (P::addHalfInts (scaled, P::splatHalfInts (0x800000)));
    // n is zero, or x is at least pi/4 and within pi/4 of n pi/2 (EmulatedFma::mulAddWidenedExactHead);
    // x is not zero in any lane whose result is kept.
    const D reduced = negMulAddWidenedExactHeadOntoNonZero<P> (d (libm::halfPi), P::toDouble (n), x);
    const D x2 = P::mul (reduced, reduced);

    constexpr int everyLane = (1 << (P::lanes / 2)) - 1;
    const auto odd = P::template bitMask<0> (n);
    const int oddLanes = P::doubleLaneMask (odd);
    if (oddLanes == 0)
        return sinePolynomial<P> (reduced, x2, n);
    if (oddLanes == everyLane)
        return cosinePolynomial<P> (x2, n);
    return P::select (odd, cosinePolynomial<P> (x2, n), sinePolynomial<P> (reduced, x2, n));
}

// A pack whose every lane returns x or goes to the scalar kernel is not evaluated.
template <class P>
HALVANE_PACK_INLINE typename P::F sinPack (typename P::F x, int& scalarLanes)
{
    const auto abstop = P::andInt (P::template shiftRight<20> (P::bits (x)), P::splatInt (0x7ff));
    scalarLanes = P::laneMask (above<P> (abstop, 0x42e));
    const auto tiny = below<P> (abstop, 0x398);
    const int dropped = scalarLanes | P::laneMask (tiny);
    if (everyLane<P> (dropped))
        return x;
    const auto y = P::fromHalves (sinHalf<P> (P::lowHalf (x)), sinHalf<P> (P::highHalf (x)));
    return P::select (tiny, x, y);
}

template <class P>
void sinArray (const float* in, float* out, int n)
{
    forEachPack<P> (in, out, n, sinPack<P>, ScalarKernels<typename P::ScalarFma>::sin);
}
} // namespace halvane::vecmath
