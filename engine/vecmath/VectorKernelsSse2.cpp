#include "VectorKernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "SimdSse2.h"

#include "ExpKernel.h"
#include "PowKernel.h"
#include "ScalarKernels.h"
#include "SinKernel.h"
#include "TanhKernel.h"

namespace halvane::vecmath
{
KernelSet sse2Kernels()
{
    using Kernels = ScalarKernels<Sse2::ScalarFma>;
    return {tanhArray<Sse2>, expArray<Sse2>, sinArray<Sse2>, powArray<Sse2>, powArray<Sse2>,
            Kernels::tanh,   Kernels::exp,   Kernels::sin,   Kernels::cos,   Kernels::pow};
}
} // namespace halvane::vecmath
#endif
