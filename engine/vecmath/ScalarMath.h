#pragma once

// The engine's tanhf, expf, sinf, cosf and powf for one value, for code that runs outside the
// audio thread's inner loops (preparing, changing mode): the same floats as VectorMath's on every
// processor and system, computed with the baseline instruction set's multiply-add (the fused
// instruction on AArch64, its exact emulation on x86-64, which is a little slower).
namespace halvane::vecmath::scalar
{
float tanh (float x);
float exp (float x);
float sin (float x);
float cos (float x);
float pow (float base, float exponent);
} // namespace halvane::vecmath::scalar
