// Preloaded into the renderer by RenderPortabilityTest: every single-precision function of the C
// library's maths answers one unit in the last place away from the right float, as another system's
// library might. The sound must not notice. Loading writes the file HALVANE_WRONG_MATHS_MARK names,
// so that the test knows the preload took.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
float oneUlpAway (double exact)
{
    auto value = static_cast<float> (exact);
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    if ((bits & 0x7f800000u) != 0x7f800000u && (bits & 0x7fffffffu) != 0)
        ++bits;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

__attribute__ ((constructor)) void markLoaded()
{
    if (const char* mark = std::getenv ("HALVANE_WRONG_MATHS_MARK"))
        if (FILE* file = std::fopen (mark, "w"))
            std::fclose (file);
}
} // namespace

#define HALVANE_WRONG_UNARY(name, exact)                                                                     \
    extern "C" float name (float x)                                                                          \
    {                                                                                                        \
        return oneUlpAway (exact (static_cast<double> (x)));                                                 \
    }
#define HALVANE_WRONG_BINARY(name, exact)                                                                    \
    extern "C" float name (float x, float y)                                                                 \
    {                                                                                                        \
        return oneUlpAway (exact (static_cast<double> (x), static_cast<double> (y)));                        \
    }

HALVANE_WRONG_UNARY (sinf, ::sin)
HALVANE_WRONG_UNARY (cosf, ::cos)
HALVANE_WRONG_UNARY (tanf, ::tan)
HALVANE_WRONG_UNARY (asinf, ::asin)
HALVANE_WRONG_UNARY (acosf, ::acos)
HALVANE_WRONG_UNARY (atanf, ::atan)
HALVANE_WRONG_UNARY (sinhf, ::sinh)
HALVANE_WRONG_UNARY (coshf, ::cosh)
HALVANE_WRONG_UNARY (tanhf, ::tanh)
HALVANE_WRONG_UNARY (expf, ::exp)
HALVANE_WRONG_UNARY (exp2f, ::exp2)
HALVANE_WRONG_UNARY (expm1f, ::expm1)
HALVANE_WRONG_UNARY (logf, ::log)
HALVANE_WRONG_UNARY (log2f, ::log2)
HALVANE_WRONG_UNARY (log10f, ::log10)
HALVANE_WRONG_UNARY (log1pf, ::log1p)
HALVANE_WRONG_UNARY (cbrtf, ::cbrt)
HALVANE_WRONG_BINARY (powf, ::pow)
HALVANE_WRONG_BINARY (atan2f, ::atan2)
HALVANE_WRONG_BINARY (hypotf, ::hypot)
