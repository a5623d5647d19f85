#pragma once

#include "VectorKernels.h"

namespace halvane::vecmath
{
// The engine's own tanhf, expf, sinf, cosf and powf, over arrays and one value at a time. Every
// path gives the same floats for every input on every processor and system (those of glibc 2.36
// built for processors with FMA, the reference the engine's sound was defined with); the paths
// differ only in speed. Copies are cheap; the entry points allocate nothing and take no lock, so
// they may run on the audio thread.
class VectorMath
{
public:
    enum class Path
    {
        scalar, // one value at a time; multiply-adds fused by the processor on AArch64, emulated elsewhere
        sse2,   // x86-64: four lanes, multiply-adds emulated
        avx2,   // x86-64: eight lanes, the processor's fused multiply-adds
        neon    // AArch64: four lanes, the processor's fused multiply-adds
    };

    // The widest path the processor runs. Decided once per process.
    static VectorMath forThisMachine();

    // The given path (for tests and benchmarks); the widest one below it where the processor
    // cannot run it, and this processor's widest for a path of another architecture.
    static VectorMath withPath (Path path);

    static bool processorRuns (Path path);

    Path path() const noexcept { return chosen; }

    void tanh (const float* in, float* out, int n) const noexcept { kernels.tanh (in, out, n); }
    void exp (const float* in, float* out, int n) const noexcept { kernels.exp (in, out, n); }
    void sin (const float* in, float* out, int n) const noexcept { kernels.sin (in, out, n); }
    void pow (const float* base, float exponent, float* out, int n) const noexcept
    {
        kernels.pow (base, exponent, out, n);
    }
    void pow (const float* base, const float* exponent, float* out, int n) const noexcept
    {
        kernels.powArrays (base, exponent, out, n);
    }

    float tanh (float x) const noexcept { return kernels.tanhOne (x); }
    float exp (float x) const noexcept { return kernels.expOne (x); }
    float sin (float x) const noexcept { return kernels.sinOne (x); }
    float cos (float x) const noexcept { return kernels.cosOne (x); }
    float pow (float base, float exponent) const noexcept { return kernels.powOne (base, exponent); }

private:
    VectorMath (Path path, KernelSet set) : chosen (path), kernels (set) {}

    Path chosen;
    KernelSet kernels;
};
} // namespace halvane::vecmath
