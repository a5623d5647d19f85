#include "VectorKernels.h"

#include "ScalarFma.h"
#include "ScalarKernels.h"

namespace halvane::vecmath
{
namespace
{
using Kernels = ScalarKernels<BaselineFma>;

template <float (*function) (float)>
void eachValue (const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = function (in[i]);
}

void powEach (const float* base, float exponent, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = Kernels::pow (base[i], exponent);
}

void powEachPair (const float* base, const float* exponent, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = Kernels::pow (base[i], exponent[i]);
}
} // namespace

KernelSet scalarKernels()
{
    return {eachValue<Kernels::tanh>,
            eachValue<Kernels::exp>,
            eachValue<Kernels::sin>,
            powEach,
            powEachPair,
            Kernels::tanh,
            Kernels::exp,
            Kernels::sin,
            Kernels::cos,
            Kernels::pow};
}

} // namespace halvane::vecmath
