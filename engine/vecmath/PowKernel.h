#pragma once

#include "ExpKernel.h"

namespace halvane::vecmath
{
// log2(x) * y as glibc's powf computes it in double: x = 2^k z with z near one of 16 centres c,
// log2(x) = k + log2(c) + log1p(z/c - 1)/ln2 by a quintic.
template <class P>
HALVANE_PACK_INLINE typename P::D yLog2x (typename P::F x, typename P::F y, bool high)
{
    using D = typename P::D;
    const auto d = [] (double v) { return P::splatDouble (v); };
    const auto ix = P::bits (x);
    const auto tmp = P::subInt (ix, P::splatInt (static_cast<int32_t> (libm::log2Offset)));
    const auto index = P::andInt (P::template shiftRight<23 - libm::log2TableBits> (tmp), P::splatInt (15));
    const auto top = P::andInt (tmp, P::splatInt (static_cast<int32_t> (0xff800000u)));
    const auto z = P::asFloat (P::subInt (ix, top));
    const auto k = P::template shiftRightSigned<23> (top);

    const auto half = [high] (auto v) { return high ? P::highInts (v) : P::lowInts (v); };
    const D invc = P::gatherDouble (libm::log2InvC, half (index));
    const D logc = P::gatherDouble (libm::log2LogC, half (index));
    const D zd = high ? P::highHalf (z) : P::lowHalf (z);
    const D yd = high ? P::highHalf (y) : P::lowHalf (y);

    // invc * z is within 1/16 of 1 (EmulatedFma::mulAddWidenedExactHead).
    const D r = mulAddWidenedExactHeadOntoNonZero<P> (invc, zd, d (-1.0));
    const D y0 = P::add (logc, P::toDouble (half (k)));
    const D r2 = P::mul (r, r);
    // |r| < 1/16, so each product is below 1/20 of the constant term it is added to.
    // Their sums stay within 5 % of a1 and a3 (-0.361 and -0.721), inside their binades.
    constexpr double a1HalfUlp = halfUlpOf (libm::log2Poly[1]), a3HalfUlp = halfUlpOf (libm::log2Poly[3]);
    D p0 = mulAddOntoMuchLargerInBinade<P> (d (libm::log2Poly[0]), r, d (libm::log2Poly[1]), d (a1HalfUlp));
    const D p1 =
        mulAddOntoMuchLargerInBinade<P> (d (libm::log2Poly[2]), r, d (libm::log2Poly[3]), d (a3HalfUlp));
    const D r4 = P::mul (r2, r2);
    // y0 is +0 where c = 1 and k = 0 (and r is +0 there only at x = 1, where a4 r is +0 too);
    // elsewhere |y0| >= 0.0516 (c's nearest 1, where |r| < 0.0163) or 0.0751 (|r| < 0.031) or
    // above 1/2 (k not 0), so |a4 r| < 0.6 |y0|; where k is not 0, |y0| is more than eight times
    // |a4 r|, the case the multiply-add looks for at run time. The two sums after it add r^2 and r^4 terms
    // onto q, which is log2(x) within 0.75 r^2: at least 1.4 |r| where y0 is zero, else at least 0.027, so
    // each product is below 1/50 of q (or both are zero, x = 1, and the sum +0 either way): those two add
    // onto a much larger addend, as the first two steps.
    D q = mulAddOntoLargerOftenMuchLarger<P> (d (libm::log2Poly[4]), r, y0);
    q = mulAddOntoMuchLarger<P> (p1, r2, q);
    p0 = mulAddOntoMuchLarger<P> (p0, r4, q);
    return P::mul (yd, p0);
}

// 2^(y log2 x) for |y log2 x| < 126: rounded to k/32 through the adder (no multiply to fuse), then
// the table and the cubic.
template <class P>
HALVANE_PACK_INLINE typename P::D powHalf (typename P::D ylogx)
{
    using D = typename P::D;
    const D shift = P::splatDouble (libm::roundingShift / libm::exp2TableSize);
    const D shifted = P::add (ylogx, shift);
    const D r = P::sub (ylogx, P::sub (shifted, shift));
    constexpr double poly1HalfUlp = halfUlpOf (libm::exp2Poly[1]);
    return exp2FromReduced<P> (P::bits (shifted), r, libm::exp2Poly, poly1HalfUlp);
}

// powf for a positive normal x and a finite non-zero y whose power neither overflows nor
// underflows; every other lane (zero, subnormal, negative, infinite or NaN x; zero, infinite or
// NaN y; |y log2 x| >= 126) goes to the scalar kernel.
template <class P>
HALVANE_PACK_INLINE typename P::F powPack (typename P::F x, typename P::F y, int& scalarLanes)
{
    const auto ix = P::bits (x);
    const auto ay = P::andInt (P::bits (y), P::splatInt (0x7fffffff));
    const auto xOutside = P::orInt (below<P> (ix, 0x00800000), above<P> (ix, 0x7f7fffff));
    const auto yOutside = P::orInt (P::equal (ay, P::splatInt (0)), above<P> (ay, 0x7f7fffff));
    const auto limit = P::splatDouble (126.0);
    // A pack whose every lane goes to the scalar kernel is not evaluated.
    const int outside = P::laneMask (P::orInt (xOutside, yOutside));
    if (everyLane<P> (outside))
    {
        scalarLanes = outside;
        return x;
    }
    const auto low = yLog2x<P> (x, y, false);
    const auto high = yLog2x<P> (x, y, true);
    scalarLanes = outside | P::atLeast (P::absolute (low), limit) |
                  (P::atLeast (P::absolute (high), limit) << (P::lanes / 2));
    return P::fromHalves (powHalf<P> (low), powHalf<P> (high));
}

template <class P>
void powArray (const float* base, const float* exponent, float* out, int n)
{
    int i = 0;
    for (; i + P::lanes <= n; i += P::lanes)
    {
        const auto x = P::load (base + i);
        const auto y = P::load (exponent + i);
        int scalarLanes = 0;
        const auto result = powPack<P> (x, y, scalarLanes);
        alignas (32) float xs[P::lanes], ys[P::lanes];
        if (scalarLanes != 0)
        {
            P::store (xs, x);
            P::store (ys, y);
        }
        P::store (out + i, result);
        for (int j = 0; j < P::lanes; ++j)
            if ((scalarLanes >> j) & 1)
                out[i + j] = ScalarKernels<typename P::ScalarFma>::pow (xs[j], ys[j]);
    }
    for (; i < n; ++i)
        out[i] = ScalarKernels<typename P::ScalarFma>::pow (base[i], exponent[i]);
}

template <class P>
void powArray (const float* base, float exponent, float* out, int n)
{
    const auto y = P::splat (exponent);
    forEachPack<P> (
        base, out, n, [y] (typename P::F x, int& scalarLanes) { return powPack<P> (x, y, scalarLanes); },
        [exponent] (float v) { return ScalarKernels<typename P::ScalarFma>::pow (v, exponent); });
}
} // namespace halvane::vecmath
