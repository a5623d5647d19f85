#pragma once

#include "LaneLoop.h"

#include <cstdint>

namespace halvane::vecmath
{
// `count` packs worked as one wider pack: each operation is made on every pack in turn, so that
// the packs' chains (the polynomial and the two divisions) run side by side, and each branch is
// tested once for all of them, taken where a lane of any pack needs it. Lane j of pack p is lane
// p * P::lanes + j of the group.
template <class P, int count>
struct PackGroup
{
    static constexpr int lanes = P::lanes * count;
    static_assert (lanes <= 32, "a lane mask holds the group's lanes");
    using ScalarFma = typename P::ScalarFma;
    struct F
    {
        typename P::F pack[count];
    };
    struct I
    {
        typename P::I pack[count];
    };

    static F load (const float* p)
    {
        F r;
        for (int j = 0; j < count; ++j)
            r.pack[j] = P::load (p + j * P::lanes);
        return r;
    }
    static void store (float* p, F x)
    {
        for (int j = 0; j < count; ++j)
            P::store (p + j * P::lanes, x.pack[j]);
    }
    static F splat (float x)
    {
        return each<F> ([x] { return P::splat (x); });
    }
    static I splatInt (int32_t x)
    {
        return each<I> ([x] { return P::splatInt (x); });
    }
    static F add (F a, F b)
    {
        return each<F> ([] (auto u, auto v) { return P::add (u, v); }, a, b);
    }
    static F sub (F a, F b)
    {
        return each<F> ([] (auto u, auto v) { return P::sub (u, v); }, a, b);
    }
    static F mul (F a, F b)
    {
        return each<F> ([] (auto u, auto v) { return P::mul (u, v); }, a, b);
    }
    static F div (F a, F b)
    {
        return each<F> ([] (auto u, auto v) { return P::div (u, v); }, a, b);
    }
    static F select (I mask, F a, F b)
    {
        return each<F> ([] (auto m, auto u, auto v) { return P::select (m, u, v); }, mask, a, b);
    }
    static I bits (F x)
    {
        return each<I> ([] (auto u) { return P::bits (u); }, x);
    }
    static F asFloat (I x)
    {
        return each<F> ([] (auto u) { return P::asFloat (u); }, x);
    }
    static I truncateToInt (F x)
    {
        return each<I> ([] (auto u) { return P::truncateToInt (u); }, x);
    }
    static F toFloat (I x)
    {
        return each<F> ([] (auto u) { return P::toFloat (u); }, x);
    }
    static int laneMask (I mask)
    {
        uint32_t m = 0;
        for (int j = 0; j < count; ++j)
            m |= static_cast<uint32_t> (P::laneMask (mask.pack[j])) << (j * P::lanes);
        return static_cast<int> (m);
    }
    // Whether any lane of the mask is set: one lane mask of all the packs' lanes or'ed.
    static bool anyLane (I mask)
    {
        auto any = mask.pack[0];
        for (int j = 1; j < count; ++j)
            any = P::orInt (any, mask.pack[j]);
        return P::laneMask (any) != 0;
    }

    static I addInt (I a, I b)
    {
        return each<I> ([] (auto u, auto v) { return P::addInt (u, v); }, a, b);
    }
    static I subInt (I a, I b)
    {
        return each<I> ([] (auto u, auto v) { return P::subInt (u, v); }, a, b);
    }
    static I andInt (I a, I b)
    {
        return each<I> ([] (auto u, auto v) { return P::andInt (u, v); }, a, b);
    }
    static I orInt (I a, I b)
    {
        return each<I> ([] (auto u, auto v) { return P::orInt (u, v); }, a, b);
    }
    static I xorInt (I a, I b)
    {
        return each<I> ([] (auto u, auto v) { return P::xorInt (u, v); }, a, b);
    }
    static I andNotInt (I a, I b)
    {
        return each<I> ([] (auto u, auto v) { return P::andNotInt (u, v); }, a, b);
    }
    template <int n>
    static I shiftLeft (I a)
    {
        return each<I> ([] (auto u) { return P::template shiftLeft<n> (u); }, a);
    }
    static I equal (I a, I b)
    {
        return each<I> ([] (auto u, auto v) { return P::equal (u, v); }, a, b);
    }
    static I greater (I a, I b)
    {
        return each<I> ([] (auto u, auto v) { return P::greater (u, v); }, a, b);
    }

private:
    template <class R, class Op, class... A>
    static HALVANE_PACK_INLINE R each (Op op, const A&... a)
    {
        R r;
        for (int j = 0; j < count; ++j)
            r.pack[j] = op (a.pack[j]...);
        return r;
    }
};

template <class P>
constexpr bool isPackGroup = false;
template <class P, int count>
constexpr bool isPackGroup<PackGroup<P, count>> = true;

// Whether any lane of a mask is set.
template <class P>
HALVANE_PACK_INLINE bool anyLane (typename P::I mask)
{
    if constexpr (isPackGroup<P>)
        return P::anyLane (mask);
    else
        return P::laneMask (mask) != 0;
}
} // namespace halvane::vecmath
