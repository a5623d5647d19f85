#pragma once

#include "LaneLoop.h"
#include "PackGroup.h"
#include "ScalarKernels.h"

#include <cstdint>

namespace halvane::vecmath
{
// tanhf as glibc computes it (the fdlibm algorithm in single precision, with no fused
// multiply-add on any processor): tanh from expm1f(2|x|) for |x| >= 1 and from expm1f(-2|x|)
// below; expm1f reduces its argument by k ln2 (split in a high and a low part), evaluates a
// rational approximation and puts k back into the exponent. Each lane keeps its own branch of
// expm1f, and a branch is computed only where some lane whose result depends on it takes it: none
// where every lane saturates or is small enough to return x (1 + x), but the last division is
// made all the same (a test to skip it too made every other pack slower). Infinities and NaN are
// left to the scalar kernel.
template <class P>
HALVANE_PACK_INLINE typename P::F tanhPack (typename P::F x, int& scalarLanes)
{
    using F = typename P::F;
    using I = typename P::I;
    const auto f = [] (float v) { return P::splat (v); };
    const auto i = [] (int32_t v) { return P::splatInt (v); };

    const I signBits = P::andInt (P::bits (x), i (INT32_MIN));
    const I ix = P::andInt (P::bits (x), i (0x7fffffff));
    scalarLanes = P::laneMask (above<P> (ix, 0x7f7fffff));

    const F one = f (1.0f);
    const I saturated = above<P> (ix, 0x41afffff); // infinities and NaN among them
    const I tiny = below<P> (ix, 0x24000000);
    const auto finished = [&] (F z)
    {
        z = P::select (saturated, one, z);
        z = P::asFloat (P::xorInt (P::bits (z), signBits));
        return P::select (tiny, P::mul (x, P::add (one, x)), z);
    };
    const I fromExpm1 = P::andNotInt (P::orInt (saturated, tiny), i (-1));

    const I atLeastOne = above<P> (ix, 0x3f7fffff);
    const F twiceAbs = P::add (P::asFloat (ix), P::asFloat (ix));
    const I hx = P::bits (twiceAbs);
    // a: 2|x| with the sign bit set where |x| < 1, by an or (a select is three operations in SSE2).
    const I belowOneSign = P::andNotInt (atLeastOne, i (INT32_MIN));
    const F a = P::asFloat (P::orInt (hx, belowOneSign));

    // expm1f(a): the multiple k of ln2 to take away. The library rounds a / ln2 half away from
    // zero, but takes k = -1 for a in [-1.5 ln2, -ln2 / 2) and k = 0 for |a| <= ln2 / 2. Over all
    // of the first range the rounding gives -1 (every float of it checked), and over the second,
    // a / ln2 itself truncated gives 0 (it is below 1 in magnitude), so k comes out of one rounding
    // whose half is chosen from x while the product is made. (|a| <= ln2 / 2 where
    // |x| <= ln2 / 4: 2|x| is exact, its exponent field one above that of |x|.)
    const I halfLn2OrLess = below<P> (ix, 0x3e317219);
    const F half = P::select (atLeastOne, f (0.5f), P::select (halfLn2OrLess, f (0.0f), f (-0.5f)));
    const I k = P::truncateToInt (P::add (P::mul (f (1.4426950216e+00f), a), half));

    // expm1f(a) is a itself where |a| < 2^-25; elsewhere each lane takes the branch of its k.
    const I returnsA = below<P> (hx, 0x33000000);
    const I reduced = P::andNotInt (returnsA, fromExpm1);
    F expm1 = a;
    if (anyLane<P> (reduced))
    {
        const auto taken = [reduced] (I branch) { return anyLane<P> (P::andInt (branch, reduced)); };
        const F kf = P::toFloat (k);
        const F hi = P::sub (a, P::mul (kf, f (6.9313812256e-01f)));
        const F lo = P::mul (kf, f (9.0580006145e-06f));
        const F r = P::sub (hi, lo);
        const F c = P::sub (P::sub (hi, r), lo);

        const F hfx = P::mul (f (0.5f), r);
        const F hxs = P::mul (r, hfx);
        F poly = P::add (f (4.0082177293e-06f), P::mul (hxs, f (-2.0109921195e-07f)));
        poly = P::add (f (-7.9365076090e-05f), P::mul (hxs, poly));
        poly = P::add (f (1.5873016091e-03f), P::mul (hxs, poly));
        poly = P::add (f (-3.3333335072e-02f), P::mul (hxs, poly));
        const F r1 = P::add (one, P::mul (hxs, poly));
        const F t = P::sub (f (3.0f), P::mul (r1, hfx));
        const F e = P::mul (hxs, P::div (P::sub (r1, t), P::sub (f (6.0f), P::mul (r, t))));

        // k is 0 where expm1 is a itself too: those lanes keep a, and no select at the end.
        const I kIsZero = P::equal (k, i (0));
        if (taken (kIsZero))
            expm1 =
                P::select (P::andNotInt (returnsA, kIsZero), P::sub (r, P::sub (P::mul (r, e), hxs)), expm1);
        const I kIsMinusOne = P::equal (k, i (-1));
        const I far = P::orInt (below<P> (k, -1), above<P> (k, 56));
        const I near = P::andInt (above<P> (k, 0), below<P> (k, 23));
        const I wide = P::andInt (above<P> (k, 22), below<P> (k, 57));
        if (taken (P::andNotInt (kIsZero, i (-1))))
        {
            const F e2 = P::sub (P::sub (P::mul (r, P::sub (e, c)), c), hxs);
            const I exponentShift = P::template shiftLeft<23> (k);
            if (taken (kIsMinusOne))
                expm1 = P::select (kIsMinusOne, P::sub (P::mul (f (0.5f), P::sub (r, e2)), f (0.5f)), expm1);
            if (taken (far))
            {
                const F farY = P::sub (one, P::sub (e2, r));
                expm1 = P::select (far, P::sub (P::asFloat (P::addInt (P::bits (farY), exponentShift)), one),
                                   expm1);
            }
            if (taken (P::orInt (near, wide)))
            {
                const F twoToMinusK = P::asFloat (P::template shiftLeft<23> (P::subInt (i (127), k)));
                if (taken (near))
                {
                    const F nearY = P::sub (P::sub (one, twoToMinusK), P::sub (e2, r));
                    expm1 = P::select (near, P::asFloat (P::addInt (P::bits (nearY), exponentShift)), expm1);
                }
                if (taken (wide))
                {
                    const F wideY = P::add (P::sub (r, P::add (e2, twoToMinusK)), one);
                    expm1 = P::select (wide, P::asFloat (P::addInt (P::bits (wideY), exponentShift)), expm1);
                }
            }
        }
    }

    // tanh from expm1.
    const F two = f (2.0f);
    // 1 - 2 / (e + 2) from above 1, -e / (e + 2) below: one division for both.
    const F denominator = P::add (expm1, two);
    const F numerator = P::select (atLeastOne, two, P::asFloat (P::xorInt (P::bits (expm1), i (INT32_MIN))));
    const F quotient = P::div (numerator, denominator);
    return finished (P::select (atLeastOne, P::sub (one, quotient), quotient));
}

// tanhPack over the full packs (or groups) of `in` from its start, as forEachPack runs a kernel
// but with tanhPack called by name, so that it is inlined into the loop however large the group;
// the lanes it leaves go to the scalar kernel. Returns how many values it took.
template <class P>
HALVANE_PACK_INLINE int tanhOverPacks (const float* in, float* out, int n)
{
    int i = 0;
    for (; i + P::lanes <= n; i += P::lanes)
    {
        const auto x = P::load (in + i);
        int scalarLanes = 0;
        const auto y = tanhPack<P> (x, scalarLanes);
        if (scalarLanes == 0)
        {
            P::store (out + i, y);
            continue;
        }
        alignas (32) float lanes[P::lanes];
        P::store (lanes, x);
        P::store (out + i, y);
        for (int j = 0; j < P::lanes; ++j)
            if ((scalarLanes >> j) & 1)
                out[i + j] = ScalarKernels<typename P::ScalarFma>::tanh (lanes[j]);
    }
    return i;
}

// Groups of four packs (the engine's 32-value chunks in one group or two), then single packs, then
// the values one at a time. Four packs side by side take about three quarters of the time of one
// pack after another, with SSE2 as with AVX2.
template <class P>
void tanhArray (const float* in, float* out, int n)
{
    int i = tanhOverPacks<PackGroup<P, 4>> (in, out, n);
    i += tanhOverPacks<P> (in + i, out + i, n - i);
    for (; i < n; ++i)
        out[i] = ScalarKernels<typename P::ScalarFma>::tanh (in[i]);
}
} // namespace halvane::vecmath
