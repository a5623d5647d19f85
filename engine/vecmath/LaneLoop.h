#pragma once

// Included only by the kernel files of one instruction set each: every template here is
// instantiated with that set's pack, so no two sets share a symbol.

// A pack kernel inlined into the loop over an array, so that its constants are made once per
// array and the packs' chains overlap; a call per pack would rebuild them every time.
#if defined(_MSC_VER) && !defined(__clang__)
#define HALVANE_PACK_INLINE __forceinline
#else
#define HALVANE_PACK_INLINE inline __attribute__ ((always_inline))
#endif

namespace halvane::vecmath
{
// Runs `block` over full packs of `in` and `scalar` over the tail and over every lane `block`
// leaves to it (the bits of its returned lane mask). Works in place.
template <class P, class Block, class Scalar>
inline void forEachPack (const float* in, float* out, int n, Block block, Scalar scalar)
{
    int i = 0;
    for (; i + P::lanes <= n; i += P::lanes)
    {
        const auto x = P::load (in + i);
        int scalarLanes = 0;
        const auto y = block (x, scalarLanes);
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
                out[i + j] = scalar (lanes[j]);
    }
    for (; i < n; ++i)
        out[i] = scalar (in[i]);
}

// Whether a lane mask holds every lane of a pack: a kernel then need not evaluate the pack.
template <class P>
inline bool everyLane (int mask)
{
    return mask == (1 << P::lanes) - 1;
}

template <class P>
inline typename P::I selectInt (typename P::I mask, typename P::I a, typename P::I b)
{
    return P::bits (P::select (mask, P::asFloat (a), P::asFloat (b)));
}

template <class P>
inline typename P::I below (typename P::I a, int32_t limit)
{
    return P::greater (P::splatInt (limit), a);
}

template <class P>
inline typename P::I above (typename P::I a, int32_t limit)
{
    return P::greater (a, P::splatInt (limit));
}
} // namespace halvane::vecmath
