#include "engine/vecmath/VectorMath.h"

#if defined(_MSC_VER) && (defined(_M_X64) || defined(__x86_64__))
#include <immintrin.h>
#include <intrin.h>
#endif

namespace halvane::vecmath
{
namespace
{
#if defined(__x86_64__) || defined(_M_X64)
// AVX2 and FMA in the processor, and the AVX registers saved by the operating system.
bool hasAvx2AndFma()
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#elif defined(_MSC_VER)
    int regs[4];
    __cpuid (regs, 1);
    const bool fma = (regs[2] & (1 << 12)) != 0, osSaves = (regs[2] & (1 << 27)) != 0;
    if (!fma || !osSaves || (_xgetbv (0) & 6) != 6)
        return false;
    __cpuidex (regs, 7, 0);
    return (regs[1] & (1 << 5)) != 0;
#else
    return false;
#endif
}
#endif
} // namespace

bool VectorMath::processorRuns (Path path)
{
    switch (path)
    {
    case Path::scalar:
        return true;
#if defined(__x86_64__) || defined(_M_X64)
    case Path::sse2:
        return true;
    case Path::avx2:
        return hasAvx2AndFma();
#endif
#if defined(HALVANE_VECMATH_NEON)
    // NEON with double lanes and the fused multiply-add is part of every AArch64 processor (the
    // architecture's baseline), so there is nothing to ask the system.
    case Path::neon:
        return true;
#endif
    default:
        return false;
    }
}

VectorMath VectorMath::withPath (Path path)
{
#if defined(__x86_64__) || defined(_M_X64)
    if ((path == Path::avx2 || path == Path::neon) && processorRuns (Path::avx2))
        return VectorMath (Path::avx2, avx2Kernels());
    if (path != Path::scalar)
        return VectorMath (Path::sse2, sse2Kernels());
#elif defined(HALVANE_VECMATH_NEON)
    if (path != Path::scalar)
        return VectorMath (Path::neon, neonKernels());
#endif
    static_cast<void> (path);
    return VectorMath (Path::scalar, scalarKernels());
}

VectorMath VectorMath::forThisMachine()
{
#if defined(HALVANE_VECMATH_NEON)
    static const VectorMath chosen = withPath (Path::neon);
#else
    static const VectorMath chosen = withPath (Path::avx2);
#endif
    return chosen;
}
} // namespace halvane::vecmath
