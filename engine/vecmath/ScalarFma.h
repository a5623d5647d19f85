#pragma once

// The multiply-add of the scalar kernels built for the baseline instruction set (ScalarMath,
// the scalar path): the processor's fused instruction where every processor of the architecture
// has one (AArch64), the exact emulation of it elsewhere (x86-64 has no fused multiply-add in its
// baseline). Both round a * b + c once, so they give the same doubles.
#if defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#else
#include "EmulatedFma.h"
#endif

namespace halvane::vecmath
{
#if defined(__aarch64__) || defined(_M_ARM64)
struct HardwareFma
{
    static double mulAdd (double a, double b, double c)
    {
        // One fmadd: the lane form is what every compiler for the architecture knows.
        return vget_lane_f64 (vfma_f64 (vdup_n_f64 (c), vdup_n_f64 (a), vdup_n_f64 (b)), 0);
    }
};
using BaselineFma = HardwareFma;
#else
using BaselineFma = EmulatedFma;
#endif
} // namespace halvane::vecmath
