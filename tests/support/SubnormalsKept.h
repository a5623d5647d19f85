#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

/** While alive, the current thread computes and reads subnormal floats as they are (flush-to-zero
    and denormals-are-zero off), whatever it had set before; restores the earlier setting after.
    A check for subnormal output then sees what the code under test does itself. */
class SubnormalsKept
{
public:
#if defined(__SSE__) || defined(_M_X64)
    SubnormalsKept() : saved (_mm_getcsr())
    {
        _mm_setcsr (saved & ~(flushToZeroBit | denormalsAreZeroBit));
    }
    ~SubnormalsKept()
    {
        _mm_setcsr (saved);
    }

    static bool flushingNow()
    {
        return (_mm_getcsr() & (flushToZeroBit | denormalsAreZeroBit)) != 0;
    }
#else
    static bool flushingNow()
    {
        return false;
    }
#endif

    SubnormalsKept (const SubnormalsKept&) = delete;
    SubnormalsKept& operator= (const SubnormalsKept&) = delete;

private:
#if defined(__SSE__) || defined(_M_X64)
    static constexpr unsigned int flushToZeroBit = 0x8000u;
    static constexpr unsigned int denormalsAreZeroBit = 0x0040u;
    unsigned int saved;
#endif
};
