#include "engine/vecmath/VectorMath.h"
#include "engine/vecmath/EmulatedFma.h"
#include "engine/vecmath/ScalarMath.h"
#include "engine/vecmath/SimdSse2.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

using halvane::vecmath::VectorMath;
using Path = VectorMath::Path;
namespace scalar = halvane::vecmath::scalar;

namespace
{
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

uint64_t bitsOf (double x)
{
    uint64_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

float fromBits (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// The engine's functions are defined as what glibc 2.36 returns on a processor with AVX2 and FMA
// (where it runs its builds of expf, powf, sinf and cosf compiled for FMA). On such a machine the
// library itself is the reference the scalar kernels are proved against; elsewhere the scalar
// kernels are the reference, and the wider paths are compared with them.
bool libraryIsTheReference()
{
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(_M_X64))
    return std::string (gnu_get_libc_version()) == "2.36" && VectorMath::processorRuns (Path::avx2);
#else
    return false;
#endif
}

// Every float in the plain build; sanitizer builds, many times slower, every 257th (an odd
// stride, so the low mantissa bits take every value).
uint64_t inputStride()
{
#if HALVANE_VECMATH_EXHAUSTIVE
    return 1;
#else
    return 257;
#endif
}

std::string pathName (Path p)
{
    return p == Path::avx2 ? "avx2" : p == Path::sse2 ? "sse2" : "scalar";
}

// The paths the processor runs, narrowest first.
std::vector<VectorMath> runnablePaths()
{
    std::vector<VectorMath> paths;
    for (const auto path : {Path::scalar, Path::sse2, Path::avx2})
        if (VectorMath::processorRuns (path))
            paths.push_back (VectorMath::withPath (path));
    return paths;
}

struct Mismatches
{
    std::atomic<uint64_t> count{0};
    std::atomic<uint32_t> first{0};
};

// Calls work (job) for jobs 0 .. jobs - 1, taken in turn by one thread per core.
template <class Work>
void onEveryCore (uint64_t jobs, Work work)
{
    const int threads = static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
    std::atomic<uint64_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (
            [&]
            {
                for (uint64_t job = next++; job < jobs; job = next++)
                    work (job);
            });
    for (auto& t : pool)
        t.join();
}

// One function under every form: the scalar kernels with emulated multiply-adds (ScalarMath),
// each path's arrays, and each path's one-value entry (the AVX2 path's with the processor's
// fused multiply-add).
struct UnaryCase
{
    const char* name;
    float (*library) (float);
    float (*scalarKernel) (float);
    void (VectorMath::*array) (const float*, float*, int) const noexcept; // none for cos
    float (VectorMath::*one) (float) const noexcept;
};

const UnaryCase unaryCases[] = {
    {"tanh", [] (float x) { return std::tanh (x); }, scalar::tanh, &VectorMath::tanh, &VectorMath::tanh},
    {"exp", [] (float x) { return std::exp (x); }, scalar::exp, &VectorMath::exp, &VectorMath::exp},
    {"sin", [] (float x) { return std::sin (x); }, scalar::sin, &VectorMath::sin, &VectorMath::sin},
    {"cos", [] (float x) { return std::cos (x); }, scalar::cos, nullptr, &VectorMath::cos},
};

void PrintTo (const UnaryCase& function, std::ostream* out)
{
    *out << function.name;
}

struct UnaryForm
{
    std::string name;
    std::function<void (const float*, float*, int)> run;
};

std::vector<UnaryForm> formsOf (const UnaryCase& function)
{
    std::vector<UnaryForm> forms;
    forms.push_back ({"scalar kernels", [&function] (const float* in, float* out, int n)
                      {
                          for (int i = 0; i < n; ++i)
                              out[i] = function.scalarKernel (in[i]);
                      }});
    for (const auto& maths : runnablePaths())
    {
        if (maths.path() == Path::scalar)
            continue; // the scalar kernels above, one value at a time
        if (function.array != nullptr)
            forms.push_back ({pathName (maths.path()) + " arrays",
                              [maths, &function] (const float* in, float* out, int n)
                              { (maths.*function.array) (in, out, n); }});
        if (maths.path() == Path::avx2)
            forms.push_back ({"avx2 one value", [maths, &function] (const float* in, float* out, int n)
                              {
                                  for (int i = 0; i < n; ++i)
                                      out[i] = (maths.*function.one) (in[i]);
                              }});
    }
    return forms;
}

class EveryFloat : public testing::TestWithParam<UnaryCase>
{
};

// Every float (or the sample) through every form, compared with the reference: the library where
// it is the reference, the scalar kernels elsewhere.
TEST_P (EveryFloat, EveryFormGivesTheReferenceBits)
{
    const auto& function = GetParam();
    const bool library = libraryIsTheReference();
    const auto forms = formsOf (function);
    std::vector<Mismatches> mismatches (forms.size());

    constexpr uint64_t total = uint64_t{1} << 32;
    constexpr int blockSize = 1 << 16;
    const uint64_t stride = inputStride();
    const uint64_t blockSpan = uint64_t{blockSize} * stride;
    const auto started = std::chrono::steady_clock::now();
    onEveryCore (
        (total + blockSpan - 1) / blockSpan,
        [&] (uint64_t job)
        {
            thread_local std::vector<float> in (blockSize), out (blockSize), expected (blockSize);
            int n = 0;
            for (uint64_t b = job * blockSpan; b < total && n < blockSize; b += stride)
                in[static_cast<size_t> (n++)] = fromBits (static_cast<uint32_t> (b));
            for (int i = 0; i < n; ++i)
                expected[static_cast<size_t> (i)] = library
                                                        ? function.library (in[static_cast<size_t> (i)])
                                                        : function.scalarKernel (in[static_cast<size_t> (i)]);
            for (size_t f = 0; f < forms.size(); ++f)
            {
                forms[f].run (in.data(), out.data(), n);
                for (int i = 0; i < n; ++i)
                    if (bitsOf (out[static_cast<size_t> (i)]) != bitsOf (expected[static_cast<size_t> (i)]))
                        if (mismatches[f].count.fetch_add (1) == 0)
                            mismatches[f].first = bitsOf (in[static_cast<size_t> (i)]);
            }
        });
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    for (size_t f = 0; f < forms.size(); ++f)
        EXPECT_EQ (mismatches[f].count.load(), 0u)
            << forms[f].name << ": first differing input 0x" << std::hex << mismatches[f].first.load();
    std::printf ("%s: every %llu-th float through %zu forms against %s in %.1f s\n", function.name,
                 static_cast<unsigned long long> (stride), forms.size(),
                 library ? "glibc 2.36 with FMA" : "the scalar kernels", seconds);
}

INSTANTIATE_TEST_SUITE_P (VectorMath, EveryFloat, testing::ValuesIn (unaryCases),
                          [] (const auto& instance) { return std::string (instance.param.name); });

// Pairs (base, exponent) for powf in blocks the cores take in turn: the engine's compressor and
// expander (fixed exponents over every float their bases take, also through the entry point with
// one exponent for the whole array, as the engine calls it) and the rate's power of 80, then
// random pairs over all bit patterns and over ordinary magnitudes, then every pair of edge values.
struct PowBlock
{
    std::vector<float> bases, exponents;
    bool oneExponent = false; // every pair has exponents[0]

    void add (float x, float y)
    {
        bases.push_back (x);
        exponents.push_back (y);
    }
};

using PowBlockMaker = std::function<void (PowBlock&)>;

constexpr uint32_t powBlockSize = 1 << 16;

std::vector<PowBlockMaker> powBlocks()
{
    const auto stride = static_cast<uint32_t> (inputStride());
    std::vector<PowBlockMaker> blocks;

    // The floats from low to high at a stride, each made into a pair; oneExponent where the
    // pairs share one.
    const auto everyFloatIn = [&] (float low, float high, uint32_t rangeStride, bool oneExponent, auto pair)
    {
        const uint64_t last = bitsOf (high);
        for (uint64_t first = bitsOf (low); first <= last; first += uint64_t{powBlockSize} * rangeStride)
            blocks.push_back (
                [=] (PowBlock& p)
                {
                    p.oneExponent = oneExponent;
                    for (uint64_t b = first; b <= last && p.bases.size() < powBlockSize; b += rangeStride)
                        pair (p, fromBits (static_cast<uint32_t> (b)));
                });
    };
    // compressor: floor plus the input envelope; expander: floor plus a voice's envelope
    everyFloatIn (0.003f, 4.0f, stride, true, [] (PowBlock& p, float x) { p.add (x, -0.25f); });
    everyFloatIn (0.0015f, 4.0f, stride, true, [] (PowBlock& p, float x) { p.add (x, 0.33333334f); });
    // rate: 80 to the power of Current
    everyFloatIn (0.0f, 1.0f, 64 * stride, false, [] (PowBlock& p, float y) { p.add (80.0f, y); });

    const uint32_t randomBlocks = 40'000'000 / stride / powBlockSize + 1;
    for (uint32_t seed = 0; seed < randomBlocks; ++seed)
        blocks.push_back (
            [seed] (PowBlock& p)
            {
                std::mt19937 random (11 + seed);
                std::uniform_int_distribution<uint32_t> anyBits;
                std::uniform_real_distribution<float> magnitude (-30.0f, 30.0f), power (-12.0f, 12.0f);
                for (uint32_t i = 0; i < powBlockSize / 2; ++i)
                {
                    p.add (fromBits (anyBits (random)), fromBits (anyBits (random)));
                    p.add (std::exp2 (magnitude (random)), power (random));
                }
            });

    blocks.push_back (
        [] (PowBlock& p)
        {
            const float inf = std::numeric_limits<float>::infinity();
            const float edges[] = {0.0f,
                                   -0.0f,
                                   1.0f,
                                   -1.0f,
                                   2.0f,
                                   -2.0f,
                                   0.5f,
                                   -0.5f,
                                   3.0f,
                                   -3.0f,
                                   0.25f,
                                   1e-40f,
                                   -1e-40f,
                                   std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::min(),
                                   std::numeric_limits<float>::max(),
                                   -std::numeric_limits<float>::max(),
                                   inf,
                                   -inf,
                                   std::numeric_limits<float>::quiet_NaN(),
                                   16777216.0f,
                                   16777217.0f,
                                   0.33333334f,
                                   -0.25f,
                                   126.0f,
                                   150.0f,
                                   -149.0f,
                                   80.0f,
                                   0.9999999f,
                                   1.0000001f};
            for (const float x : edges)
                for (const float y : edges)
                    p.add (x, y);
            for (int e = -160; e <= 160; ++e) // integral exponents of negative and positive bases
                for (const float x : {-1.5f, 1.5f, -0.7f, 0.7f, -1e-39f})
                    p.add (x, static_cast<float> (e));
        });
    return blocks;
}

TEST (VectorMathPow, EveryFormGivesTheReferenceBitsOnPairs)
{
    const bool library = libraryIsTheReference();
    const auto paths = runnablePaths();
    const auto blocks = powBlocks();
    std::atomic<uint64_t> pairs{0};
    std::mutex failuresLock;
    std::vector<std::string> failures;
    const auto fail = [&] (const std::string& form, float x, float y)
    {
        const std::lock_guard<std::mutex> hold (failuresLock);
        if (failures.size() < 5)
            failures.push_back (form + ": powf(" + std::to_string (x) + ", " + std::to_string (y) + ")");
    };

    onEveryCore (blocks.size(),
                 [&] (uint64_t job)
                 {
                     PowBlock p;
                     blocks[job](p);
                     const int n = static_cast<int> (p.bases.size());
                     std::vector<float> expected (p.bases.size()), out (p.bases.size());
                     for (size_t i = 0; i < p.bases.size(); ++i)
                     {
                         const float reference = scalar::pow (p.bases[i], p.exponents[i]);
                         expected[i] = library ? std::pow (p.bases[i], p.exponents[i]) : reference;
                         if (bitsOf (reference) != bitsOf (expected[i]))
                             fail ("scalar kernels", p.bases[i], p.exponents[i]);
                     }
                     for (const auto& maths : paths)
                     {
                         const auto name = pathName (maths.path());
                         maths.pow (p.bases.data(), p.exponents.data(), out.data(), n);
                         for (size_t i = 0; i < p.bases.size(); ++i)
                             if (bitsOf (out[i]) != bitsOf (expected[i]))
                                 fail (name + " pairs", p.bases[i], p.exponents[i]);
                         if (p.oneExponent)
                         {
                             maths.pow (p.bases.data(), p.exponents[0], out.data(), n);
                             for (size_t i = 0; i < p.bases.size(); ++i)
                                 if (bitsOf (out[i]) != bitsOf (expected[i]))
                                     fail (name + " one exponent", p.bases[i], p.exponents[i]);
                         }
                         if (maths.path() == Path::avx2)
                             for (size_t i = 0; i < p.bases.size(); ++i)
                                 if (bitsOf (maths.pow (p.bases[i], p.exponents[i])) != bitsOf (expected[i]))
                                     fail ("avx2 one value", p.bases[i], p.exponents[i]);
                     }
                     pairs += p.bases.size();
                 });

    for (const auto& failure : failures)
        ADD_FAILURE() << failure;
    EXPECT_TRUE (failures.empty()) << "of " << pairs.load() << " pairs";
    std::printf ("powf: %llu pairs against %s\n", static_cast<unsigned long long> (pairs.load()),
                 library ? "glibc 2.36 with FMA" : "the scalar kernels");
}

// The emulated multiply-add, scalar and two lanes at a time, against the correctly rounded one of
// the C library: factors and addends of the sizes the kernels give it, products that cancel the
// addend to the last bits, and results that fall on or next to a tie between two doubles.
TEST (EmulatedFma, RoundsOnceLikeTheFusedInstruction)
{
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    std::uniform_int_distribution<int> exponent (-80, 80), coin (0, 1);
    const auto any = [&]
    { return std::ldexp (mantissa (random), exponent (random)) * (coin (random) != 0 ? -1.0 : 1.0); };

    uint64_t cases = 0, failures = 0;
    const auto check = [&] (double a, double b, double c)
    {
        ++cases;
        const double fused = std::fma (a, b, c);
        const double scalarResult = halvane::vecmath::EmulatedFma::mulAdd (a, b, c);
        double lanes[2];
        _mm_storeu_pd (lanes, halvane::vecmath::EmulatedFmaSse2::mulAdd (_mm_set_pd (c, a), _mm_set_pd (a, b),
                                                                         _mm_set_pd (b, c)));
        const bool ok = bitsOf (scalarResult) == bitsOf (fused) && bitsOf (lanes[0]) == bitsOf (fused) &&
                        bitsOf (lanes[1]) == bitsOf (std::fma (c, a, b));
        if (!ok && ++failures <= 5)
            ADD_FAILURE() << std::hexfloat << a << " * " << b << " + " << c << ": fused " << fused
                          << ", emulated " << scalarResult << ", lanes " << lanes[0] << " " << lanes[1];
    };

    for (int i = 0; i < 2'000'000; ++i)
    {
        const double a = any(), b = any();
        check (a, b, any());
        check (a, b, -a * b);                                 // cancels to the product's rounding error
        check (a, b, -a * b * (1.0 + std::ldexp (1.0, -40))); // cancels to a few bits
        // a float times a double plus a power of two: the sums the kernels round to integers
        check (static_cast<float> (a), b, std::ldexp (1.5, 52));
        // exactly half an ulp of the product away from a double, the tie, and either side of it
        const double product = a * b;
        const double halfUlp =
            std::ldexp (std::nextafter (std::abs (product), INFINITY) - std::abs (product), -1);
        check (a, b, halfUlp);
        check (a, b, -halfUlp);
        check (a, b, std::nextafter (halfUlp, 0.0));
    }
    for (const double zero : {0.0, -0.0})
    {
        check (zero, 3.0, -0.0);
        check (3.0, zero, 0.0);
        check (2.0, 3.0, zero);
    }
    EXPECT_EQ (failures, 0u) << "of " << cases;
}

// On x86-64 the engine takes the widest path the processor runs; a path it cannot run falls back
// to the next narrower one.
TEST (VectorMathGuard, ChoosesTheWidestPathTheProcessorRuns)
{
    const auto chosen = VectorMath::forThisMachine();
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_EQ (chosen.path(), VectorMath::processorRuns (Path::avx2) ? Path::avx2 : Path::sse2);
    EXPECT_EQ (VectorMath::withPath (Path::sse2).path(), Path::sse2);
#else
    EXPECT_EQ (chosen.path(), Path::scalar);
#endif
    EXPECT_EQ (VectorMath::withPath (Path::scalar).path(), Path::scalar);
}

// Lengths around the pack widths, in place and out of place, with lanes the packs leave to the
// scalar kernels (NaN, infinities, huge arguments, negative bases) among ordinary ones, on every
// path.
TEST (VectorMathArrays, TailsInPlaceAndScalarLanesGiveTheScalarBits)
{
    const float awkward[] = {0.3f, NAN, -2.5f, INFINITY, 1e30f, -0.0f, 200.0f, 1e-42f, 7.0f, -90.0f, 0.7f};
    for (const auto& maths : runnablePaths())
        for (int n = 0; n <= 19; ++n)
        {
            std::vector<float> in (static_cast<size_t> (n)), out (static_cast<size_t> (n));
            for (int i = 0; i < n; ++i)
                in[static_cast<size_t> (i)] = awkward[i % 11] * (1.0f + 0.01f * float (i));
            for (const auto& function : unaryCases)
            {
                if (function.array == nullptr)
                    continue;
                (maths.*function.array) (in.data(), out.data(), n);
                auto inPlace = in;
                (maths.*function.array) (inPlace.data(), inPlace.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    const auto expected = bitsOf (function.scalarKernel (in[static_cast<size_t> (i)]));
                    ASSERT_EQ (bitsOf (out[static_cast<size_t> (i)]), expected)
                        << pathName (maths.path()) << " " << function.name << " n=" << n << " i=" << i;
                    ASSERT_EQ (bitsOf (inPlace[static_cast<size_t> (i)]), expected)
                        << pathName (maths.path()) << " " << function.name << " in place, n=" << n;
                }
            }
            auto inPlace = in;
            maths.pow (inPlace.data(), -0.25f, inPlace.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (inPlace[static_cast<size_t> (i)]),
                           bitsOf (scalar::pow (in[static_cast<size_t> (i)], -0.25f)))
                    << pathName (maths.path()) << " n=" << n;
        }
}

TEST (VectorMathArrays, AllocatesNothingAndTakesNoLock)
{
    const auto maths = VectorMath::forThisMachine();
    std::vector<float> in (512, 0.25f), out (512);
    RealtimeGuard guard;
    maths.tanh (in.data(), out.data(), 512);
    maths.exp (in.data(), out.data(), 512);
    maths.sin (in.data(), out.data(), 512);
    maths.pow (in.data(), -0.25f, out.data(), 512);
    maths.pow (in.data(), in.data(), out.data(), 512);
    out[0] = maths.cos (in[0]) + maths.sin (in[1]) + maths.tanh (in[2]) + maths.exp (in[3]) +
             maths.pow (in[4], 0.5f);
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
} // namespace
