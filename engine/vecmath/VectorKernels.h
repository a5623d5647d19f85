#pragma once

// The entry points of each instruction set's kernels (VectorKernelsScalar.cpp,
// VectorKernelsSse2.cpp, VectorKernelsAvx2.cpp, VectorKernelsNeon.cpp). All give the same floats for every
// input; callers go through VectorMath, which picks the widest the processor runs.
namespace halvane::vecmath
{
struct KernelSet
{
    void (*tanh) (const float* in, float* out, int n);
    void (*exp) (const float* in, float* out, int n);
    void (*sin) (const float* in, float* out, int n);
    void (*pow) (const float* base, float exponent, float* out, int n);
    void (*powArrays) (const float* base, const float* exponent, float* out, int n);

    // One value at a time, with this instruction set's multiply-add.
    float (*tanhOne) (float x);
    float (*expOne) (float x);
    float (*sinOne) (float x);
    float (*cosOne) (float x);
    float (*powOne) (float base, float exponent);
};

KernelSet scalarKernels();
#if defined(__x86_64__) || defined(_M_X64)
KernelSet sse2Kernels();
KernelSet avx2Kernels();
#endif
// The NEON pack needs NEON's types as distinct types, which GCC and Clang give (MSVC's are one
// union for every lane type): elsewhere on AArch64 the scalar kernels serve.
#if (defined(__aarch64__) || defined(_M_ARM64)) && (defined(__GNUC__) || defined(__clang__))
#define HALVANE_VECMATH_NEON 1
KernelSet neonKernels();
#endif
} // namespace halvane::vecmath
