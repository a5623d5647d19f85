#include "VectorKernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "SimdAvx2.h"

#include "ExpKernel.h"
#include "PowKernel.h"
#include "ScalarKernels.h"
#include "SinKernel.h"
#include "TanhKernel.h"

namespace halvane::vecmath
{
KernelSet avx2Kernels()
{
    using Kernels = ScalarKernels<Avx2::ScalarFma>;
    return {tanhArray<Avx2>, expArray<Avx2>, sinArray<Avx2>, powArray<Avx2>, powArray<Avx2>,
            Kernels::tanh,   Kernels::exp,   Kernels::sin,   Kernels::cos,   Kernels::pow};
}
} // namespace halvane::vecmath
#endif
