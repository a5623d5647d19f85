#pragma once

#include "LaneLoop.h"
#include "LibmConstants.h"
#include "ScalarKernels.h"
#include "WidenedMulAdd.h"

namespace halvane::vecmath
{
// 2^(k/32) * 2^(r/32) from the table and the cubic, for xd = (k + r) ln2 / 32, in double.
// `scaled` carries the rounding of k into the table index. Shared by expf and powf.
template <class P>
HALVANE_PACK_INLINE typename P::D exp2FromReduced (typename P::L kBits, typename P::D r, const double* poly,
                                                   double poly1HalfUlp)
{
    using D = typename P::D;
    const auto table =
        P::gatherLong (libm::exp2Table, P::andInt (kBits, P::splatLong (libm::exp2TableSize - 1)));
    const D scale =
        P::asDouble (P::addLong (table, P::template shiftLeftLong<52 - libm::exp2TableBits> (kBits)));
    // |r| is at most half a step of the table, so each product is below 1/90 of the term it is
    // added to.
    // The first sum stays within 0.4 % of poly[1], inside its binade (halfUlpOf (poly[1]) given).
    const D z = mulAddOntoMuchLargerInBinade<P> (P::splatDouble (poly[0]), r, P::splatDouble (poly[1]),
                                                 P::splatDouble (poly1HalfUlp));
    const D r2 = P::mul (r, r);
    // The other two sums stay within 1.1 % of 1.
    D y = mulAddOntoMuchLargerNearOne<P> (P::splatDouble (poly[2]), r, P::splatDouble (1.0));
    y = mulAddOntoMuchLargerNearOne<P> (z, r2, y);
    return P::mul (y, scale);
}

// expf as glibc computes it: x / ln2 = (k + r) / 32 rounded to the nearest k through the
// 1.5 * 2^52 adder, then the table and a cubic in r, with the multiply-adds of the reduction and
// the polynomial fused as in its build for processors with FMA. |x| >= 88 and NaN go to the
// scalar kernel.
template <class P>
HALVANE_PACK_INLINE typename P::D expHalf (typename P::D xd)
{
    using D = typename P::D;
    const D scale = P::splatDouble (libm::expScale);
    const D shift = P::splatDouble (libm::roundingShift);
    // |scale * xd| < 2^13, far below the shift; the nearest integer kd is within 1/2 of the
    // product, and zero wherever the product is below 1/2 (EmulatedFma::mulAddWidenedExactHead).
    // The sum stays within 2^13 of the shift, 1.5 * 2^52, inside its binade.
    constexpr double shiftHalfUlp = halfUlpOf (libm::roundingShift);
    const D shifted =
        mulAddWidenedOntoMuchLargerInBinade<P> (scale, xd, shift, P::splatDouble (shiftHalfUlp));
    const D kd = P::sub (shifted, shift);
    const D r = mulSubWidenedExactHead<P> (scale, xd, kd);
    constexpr double poly1HalfUlp = halfUlpOf (libm::expPoly[1]);
    return exp2FromReduced<P> (P::bits (shifted), r, libm::expPoly, poly1HalfUlp);
}

// A pack whose every lane goes to the scalar kernel is not evaluated.
template <class P>
HALVANE_PACK_INLINE typename P::F expPack (typename P::F x, int& scalarLanes)
{
    const auto abstop = P::andInt (P::template shiftRight<20> (P::bits (x)), P::splatInt (0x7ff));
    scalarLanes = P::laneMask (above<P> (abstop, 0x42a));
    if (everyLane<P> (scalarLanes))
        return x;
    return P::fromHalves (expHalf<P> (P::lowHalf (x)), expHalf<P> (P::highHalf (x)));
}

template <class P>
void expArray (const float* in, float* out, int n)
{
    forEachPack<P> (in, out, n, expPack<P>, ScalarKernels<typename P::ScalarFma>::exp);
}
} // namespace halvane::vecmath
