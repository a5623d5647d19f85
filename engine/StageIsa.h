#pragma once

/** The instruction sets the engine's per-chunk stage code is compiled for. The stages' chunk
    functions are templates on one of these tags: HalvaneDSP.cpp instantiates them for the
    baseline, HalvaneDSPAvx2.cpp (compiled for AVX2, without FMA) for processors with AVX2. Both
    copies do the same float operations in the same order, so they give the same samples; the
    AVX2 one runs eight lanes at a time and uses the three-operand forms. The AVX2 copy exists on
    x86-64 only (HALVANE_STAGE_COPY_AVX2); elsewhere the baseline copy is the engine's one, built on
    the processor's own vectors (NEON on AArch64).

    Helpers those templates call and that are not templates on the tag are marked
    HALVANE_STAGE_INLINE: inlined into each copy, never called, because an out-of-line copy
    compiled for AVX2 could otherwise be the one the linker keeps for the baseline's calls. */
namespace StageIsa
{
struct Baseline
{
};

struct Avx2
{
};
} // namespace StageIsa

#if defined(__x86_64__) || defined(_M_X64)
#define HALVANE_STAGE_COPY_AVX2 1
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define HALVANE_STAGE_INLINE __forceinline
#else
#define HALVANE_STAGE_INLINE inline __attribute__ ((always_inline))
#endif
