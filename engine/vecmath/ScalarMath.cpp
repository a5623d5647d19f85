#include "ScalarMath.h"

#include "ScalarFma.h"
#include "ScalarKernels.h"

namespace halvane::vecmath
{
namespace
{
using Kernels = ScalarKernels<BaselineFma>;
}

namespace scalar
{
float tanh (float x)
{
    return Kernels::tanh (x);
}
float exp (float x)
{
    return Kernels::exp (x);
}
float sin (float x)
{
    return Kernels::sin (x);
}
float cos (float x)
{
    return Kernels::cos (x);
}
float pow (float base, float exponent)
{
    return Kernels::pow (base, exponent);
}
} // namespace scalar
} // namespace halvane::vecmath
