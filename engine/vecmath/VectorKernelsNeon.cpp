/*
 * Fills the kernel table with the pack kernels instantiated for Neon, and compiles to nothing
 * where HALVANE_VECMATH_NEON is undefined.
 */
#include "VectorKernels.h"

#if defined(HALVANE_VECMATH_NEON)
#include "SimdNeon.h"

#include "ExpKernel.h"
#include "PowKernel.h"
#include "ScalarKernels.h"
#include "SinKernel.h"
#include "TanhKernel.h"

namespace halvane::vecmath
{
KernelSet neonKernels()
{
    using Kernels = ScalarKernels<Neon::ScalarFma>;
    // powArray<Neon> stands twice because each field's pointer type selects its overload.
    return {tanhArray<Neon>, expArray<Neon>, sinArray<Neon>, powArray<Neon>, powArray<Neon>,
            Kernels::tanh,   Kernels::exp,   Kernels::sin,   Kernels::cos,   Kernels::pow};
}
} // namespace halvane::vecmath
#endif
