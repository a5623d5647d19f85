#pragma once

#include "ExpKernel.h"

#include <type_traits>
#include <utility>

namespace halvane::vecmath
{
template <class P, class = void>
struct HasLookup16Doubles : std::false_type
{
};

template <class P>
struct HasLookup16Doubles<P, std::void_t<decltype (P::lookup16Doubles (
                                 std::declval<const double*>(), std::declval<typename P::I>(),
                                 std::declval<typename P::D&>(), std::declval<typename P::D&>()))>>
    : std::true_type
{
};

// The entries of a table of 16 doubles for both halves of a pack, at the low four bits of `index`
// (the bits above ignored): from registers where the form can pick them there, else gathered half
// by half.
template <class P>
HALVANE_PACK_INLINE void lookUpLog2Table (const double* table, typename P::I index, typename P::D& low,
                                          typename P::D& high)
{
    if constexpr (HasLookup16Doubles<P>::value)
        P::lookup16Doubles (table, index, low, high);
    else
    {
        const auto entry = P::andInt (index, P::splatInt (15));
        low = P::gatherDouble (table, P::lowInts (entry));
        high = P::gatherDouble (table, P::highInts (entry));
    }
}

// log2(x) * y as glibc's powf computes it in double: x = 2^k z with z near one of 16 centres c,
// log2(x) = k + log2(c) + log1p(z/c - 1)/ln2 by a quintic. One half of a pack: its entries of the
// tables, z and y widened, k.
template <class P>
HALVANE_PACK_INLINE typename P::D yLog2x (typename P::D invc, typename P::D logc, typename P::D zd,
                                          typename P::D yd, typename P::H k)
{
    using D = typename P::D;
    const auto d = [] (double v) { return P::splatDouble (v); };
    // invc * z is within 1/16 of 1 (EmulatedFma::mulAddWidenedExactHead).
    const D r = mulAddWidenedExactHeadOntoNonZero<P> (invc, zd, d (-1.0));
    const D y0 = P::add (logc, P::toDouble (k));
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

// 2^(y log2 x) for |y log2 x| < 126, both halves of a pack: rounded to k/32 through the adder (no
// multiply to fuse), then the table and the cubic. Both halves are reduced before either looks up
// its table, so that the gathers start early.
template <class P>
HALVANE_PACK_INLINE typename P::F powFromYLog2x (typename P::D low, typename P::D high)
{
    using D = typename P::D;
    const D shift = P::splatDouble (libm::roundingShift / libm::exp2TableSize);
    const D shiftedLow = P::add (low, shift), shiftedHigh = P::add (high, shift);
    const D rLow = P::sub (low, P::sub (shiftedLow, shift));
    const D rHigh = P::sub (high, P::sub (shiftedHigh, shift));
    constexpr double poly1HalfUlp = halfUlpOf (libm::exp2Poly[1]);
    return P::fromHalves (exp2FromReduced<P> (P::bits (shiftedLow), rLow, libm::exp2Poly, poly1HalfUlp),
                          exp2FromReduced<P> (P::bits (shiftedHigh), rHigh, libm::exp2Poly, poly1HalfUlp));
}

// Whether a float lies outside the positive normals: one signed compare, the offset taking
// [2^-126, FLT_MAX] to the lowest signed integers.
template <class P>
HALVANE_PACK_INLINE typename P::I outsidePositiveNormals (typename P::I bits)
{
    constexpr uint32_t offset = 0x80000000u - 0x00800000u;
    return above<P> (P::addInt (bits, P::splatInt (static_cast<int32_t> (offset))),
                     static_cast<int32_t> (offset + 0x7f7fffffu));
}

// Whether a lane's exponent is zero, infinite or NaN.
template <class P>
HALVANE_PACK_INLINE typename P::I exponentOutside (typename P::F y)
{
    const auto ay = P::andInt (P::bits (y), P::splatInt (0x7fffffff));
    return P::orInt (P::equal (ay, P::splatInt (0)), above<P> (ay, 0x7f7fffff));
}

// powf for a positive normal x and a finite non-zero y whose power neither overflows nor
// underflows; every other lane (zero, subnormal, negative, infinite or NaN x; |y log2 x| >= 126)
// goes to the scalar kernel, as does every lane `yOutside` marks (zero, infinite or NaN y). y is
// given widened, half by half.
template <class P>
HALVANE_PACK_INLINE typename P::F powPack (typename P::F x, typename P::D yLow, typename P::D yHigh,
                                           typename P::I yOutside, int& scalarLanes)
{
    const auto ix = P::bits (x);
    const auto limit = P::splatDouble (126.0);
    // A pack whose every lane goes to the scalar kernel is not evaluated.
    const int outside = P::laneMask (P::orInt (outsidePositiveNormals<P> (ix), yOutside));
    if (everyLane<P> (outside))
    {
        scalarLanes = outside;
        return x;
    }
    const auto tmp = P::subInt (ix, P::splatInt (static_cast<int32_t> (libm::log2Offset)));
    const auto index = P::template shiftRight<23 - libm::log2TableBits> (tmp);
    const auto top = P::andInt (tmp, P::splatInt (static_cast<int32_t> (0xff800000u)));
    const auto z = P::asFloat (P::subInt (ix, top));
    const auto k = P::template shiftRightSigned<23> (top);
    typename P::D invcLow, invcHigh, logcLow, logcHigh;
    lookUpLog2Table<P> (libm::log2InvC, index, invcLow, invcHigh);
    lookUpLog2Table<P> (libm::log2LogC, index, logcLow, logcHigh);
    const auto low = yLog2x<P> (invcLow, logcLow, P::lowHalf (z), yLow, P::lowInts (k));
    const auto high = yLog2x<P> (invcHigh, logcHigh, P::highHalf (z), yHigh, P::highInts (k));
    scalarLanes = outside | P::atLeast (P::absolute (low), limit) |
                  (P::atLeast (P::absolute (high), limit) << (P::lanes / 2));
    return powFromYLog2x<P> (low, high);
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
        const auto result =
            powPack<P> (x, P::lowHalf (y), P::highHalf (y), exponentOutside<P> (y), scalarLanes);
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

// One exponent for the whole array: its tests and its widening are made once. An exponent of
// zero, infinity or NaN leaves every value to the scalar kernel.
template <class P>
void powArray (const float* base, float exponent, float* out, int n)
{
    const auto scalar = [exponent] (float v)
    { return ScalarKernels<typename P::ScalarFma>::pow (v, exponent); };
    const auto y = P::splat (exponent);
    if (P::laneMask (exponentOutside<P> (y)) != 0)
    {
        for (int i = 0; i < n; ++i)
            out[i] = scalar (base[i]);
        return;
    }
    const auto yd = P::splatDouble (static_cast<double> (exponent));
    const auto inRange = P::splatInt (0);
    forEachPack<P> (
        base, out, n,
        [yd, inRange] (typename P::F x, int& scalarLanes)
        { return powPack<P> (x, yd, yd, inRange, scalarLanes); },
        scalar);
}
} // namespace halvane::vecmath
