#include "engine/vecmath/VectorMath.h"
#include "engine/vecmath/EmulatedFma.h"
#include "engine/vecmath/ScalarMath.h"
#if defined(__x86_64__) || defined(_M_X64)
#include "engine/vecmath/SimdSse2.h"
#endif

#include "FloatSweep.h"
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
using floatsweep::bitsOf;
using floatsweep::fromBits;
using floatsweep::onEveryCore;

uint64_t bitsOf (double x)
{
    uint64_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// The engine's functions are defined as what glibc 2.36 returns on an x86-64 processor with AVX2
// and FMA (where it runs its builds of expf, powf, sinf and cosf compiled for FMA). The digests of
// that library's outputs are committed (make_float_digests writes them on such a machine): every
// form of every function, on every processor and system, is held to them, never to another form.
uint64_t committedDigest (const std::string& name, uint64_t stride)
{
    static const auto digests = []
    {
        std::string error;
        auto read = floatsweep::readDigests (HALVANE_TEST_DATA_DIR "/float-digests.txt", error);
        if (!error.empty())
            ADD_FAILURE() << error;
        return read;
    }();
    const auto found = digests.find (floatsweep::digestKey (name, stride));
    if (found == digests.end())
    {
        ADD_FAILURE() << "tests/data/float-digests.txt has no digest for " << name << " over every " << stride
                      << "-th input";
        return 0;
    }
    return found->second;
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
    return p == Path::avx2 ? "avx2" : p == Path::sse2 ? "sse2" : p == Path::neon ? "neon" : "scalar";
}

// The paths the processor runs, narrowest first.
std::vector<VectorMath> runnablePaths()
{
    std::vector<VectorMath> paths;
    for (const auto path : {Path::scalar, Path::sse2, Path::avx2, Path::neon})
        if (VectorMath::processorRuns (path))
            paths.push_back (VectorMath::withPath (path));
    return paths;
}

struct Mismatches
{
    std::atomic<uint64_t> count{0};
    std::atomic<uint32_t> first{0};
};

// True where the C library is the one the digests were taken from (glibc 2.36, whose builds for
// FMA run on an x86-64 processor with AVX2 and FMA): there a digest that differs can be followed
// to the first input where the scalar kernels leave the library, which the digest cannot say.
bool libraryIsTheDefinition()
{
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(_M_X64))
    return std::string (gnu_get_libc_version()) == "2.36" && VectorMath::processorRuns (Path::avx2);
#else
    return false;
#endif
}

// One function under every form: the scalar kernels of the baseline instruction set (ScalarMath:
// multiply-adds emulated on x86-64, fused by the processor on AArch64), each path's arrays, and
// each path's one-value entry (the AVX2 and NEON paths' with the processor's fused multiply-add).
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
        if (maths.path() == Path::avx2 || maths.path() == Path::neon)
            forms.push_back ({pathName (maths.path()) + " one value",
                              [maths, &function] (const float* in, float* out, int n)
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

// Every float (or the sample) through every form: the first form's outputs (the scalar kernels')
// must give the committed digest of the library's, and every other form must give the first's,
// bit for bit, so that each form is held to the digest.
TEST_P (EveryFloat, EveryFormGivesTheCommittedDigest)
{
    const auto& function = GetParam();
    const auto forms = formsOf (function);
    std::vector<Mismatches> mismatches (forms.size());

    const uint64_t stride = inputStride();
    std::vector<uint64_t> blockDigests (floatsweep::blockCount (stride));
    const auto started = std::chrono::steady_clock::now();
    // A job takes a few blocks, whose digests are then taken side by side.
    constexpr int group = floatsweep::blocksAtOnce;
    onEveryCore ((blockDigests.size() + group - 1) / group,
                 [&] (uint64_t job)
                 {
                     constexpr size_t groupInputs = size_t{group} * floatsweep::blockSize;
                     thread_local std::vector<float> in (groupInputs), out (floatsweep::blockSize),
                         expected (groupInputs);
                     const float* blocks[group];
                     size_t lengths[group];
                     for (int b = 0; b < group; ++b)
                     {
                         const uint64_t block = job * group + static_cast<uint64_t> (b);
                         float* blockIn = in.data() + size_t{static_cast<size_t> (b)} * floatsweep::blockSize;
                         float* blockExpected =
                             expected.data() + size_t{static_cast<size_t> (b)} * floatsweep::blockSize;
                         const int n = block < blockDigests.size()
                                           ? floatsweep::blockInputs (block, stride, blockIn)
                                           : 0;
                         forms[0].run (blockIn, blockExpected, n);
                         blocks[b] = blockExpected;
                         lengths[b] = static_cast<size_t> (n);
                         for (size_t f = 1; f < forms.size(); ++f)
                         {
                             forms[f].run (blockIn, out.data(), n);
                             // Bits equal as a block are the rule; only a block that differs is searched.
                             if (std::memcmp (out.data(), blockExpected,
                                              sizeof (float) * static_cast<size_t> (n)) == 0)
                                 continue;
                             for (int i = 0; i < n; ++i)
                                 if (bitsOf (out[static_cast<size_t> (i)]) != bitsOf (blockExpected[i]))
                                     if (mismatches[f].count.fetch_add (1) == 0)
                                         mismatches[f].first = bitsOf (blockIn[i]);
                         }
                     }
                     uint64_t digests[group];
                     floatsweep::digestsOf (blocks, lengths, digests);
                     for (int b = 0; b < group; ++b)
                         if (job * group + static_cast<uint64_t> (b) < blockDigests.size())
                             blockDigests[job * group + static_cast<uint64_t> (b)] = digests[b];
                 });
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    const bool digestHolds =
        floatsweep::digestOfBlocks (blockDigests) == committedDigest (function.name, stride);
    EXPECT_TRUE (digestHolds) << forms[0].name << " over every " << stride
                              << "-th float: not the committed digest";
    if (!digestHolds && libraryIsTheDefinition())
    {
        std::atomic<uint64_t> firstDifference{~uint64_t{0}};
        onEveryCore (blockDigests.size(),
                     [&] (uint64_t block)
                     {
                         std::vector<float> in (floatsweep::blockSize), out (floatsweep::blockSize);
                         const int n = floatsweep::blockInputs (block, stride, in.data());
                         forms[0].run (in.data(), out.data(), n);
                         for (int i = 0; i < n; ++i)
                         {
                             const float x = in[static_cast<size_t> (i)];
                             uint64_t seen = firstDifference.load();
                             if (bitsOf (out[static_cast<size_t> (i)]) != bitsOf (function.library (x)))
                                 while (bitsOf (x) < seen &&
                                        !firstDifference.compare_exchange_weak (seen, bitsOf (x)))
                                 {
                                 }
                         }
                     });
        ADD_FAILURE() << forms[0].name << " leave the C library first at input 0x" << std::hex
                      << firstDifference.load();
    }
    for (size_t f = 1; f < forms.size(); ++f)
        EXPECT_EQ (mismatches[f].count.load(), 0u)
            << forms[f].name << ": first input where it differs from " << forms[0].name << ": 0x" << std::hex
            << mismatches[f].first.load();
    std::printf ("%s: every %llu-th float through %zu forms against the committed digest in %.1f s\n",
                 function.name, static_cast<unsigned long long> (stride), forms.size(), seconds);
}

INSTANTIATE_TEST_SUITE_P (VectorMath, EveryFloat, testing::ValuesIn (unaryCases),
                          [] (const auto& instance) { return std::string (instance.param.name); });

// The powf pairs (FloatSweep.h) through every form: the scalar kernels' outputs must give the
// committed digest of the library's, every path's the scalar kernels' bits.
TEST (VectorMathPow, EveryFormGivesTheCommittedDigestOnPairs)
{
    const auto paths = runnablePaths();
    const uint64_t stride = inputStride();
    const auto blocks = floatsweep::powBlocks (stride);
    std::vector<uint64_t> blockDigests (blocks.size());
    std::atomic<uint64_t> pairs{0};
    std::mutex failuresLock;
    std::vector<std::string> failures;
    const auto fail = [&] (const std::string& form, float x, float y)
    {
        const std::lock_guard<std::mutex> hold (failuresLock);
        if (failures.size() < 5)
            failures.push_back (form + ": powf(" + std::to_string (x) + ", " + std::to_string (y) + ")");
    };

    const auto started = std::chrono::steady_clock::now();
    onEveryCore (blocks.size(),
                 [&] (uint64_t job)
                 {
                     floatsweep::PowBlock p;
                     blocks[job](p);
                     const int n = static_cast<int> (p.bases.size());
                     std::vector<float> expected (p.bases.size()), out (p.bases.size());
                     for (size_t i = 0; i < p.bases.size(); ++i)
                         expected[i] = scalar::pow (p.bases[i], p.exponents[i]);
                     blockDigests[job] = floatsweep::digestOf (expected.data(), expected.size());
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
                         if (maths.path() == Path::avx2 || maths.path() == Path::neon)
                             for (size_t i = 0; i < p.bases.size(); ++i)
                                 if (bitsOf (maths.pow (p.bases[i], p.exponents[i])) != bitsOf (expected[i]))
                                     fail (name + " one value", p.bases[i], p.exponents[i]);
                     }
                     pairs += p.bases.size();
                 });
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ (floatsweep::digestOfBlocks (blockDigests), committedDigest ("pow", stride))
        << "the scalar kernels over the pairs of every " << stride << "-th float: not the committed digest";
    for (const auto& failure : failures)
        ADD_FAILURE() << failure << " differs from the scalar kernels";
    EXPECT_TRUE (failures.empty()) << "of " << pairs.load() << " pairs";
    std::printf ("powf: %llu pairs against the committed digest in %.1f s\n",
                 static_cast<unsigned long long> (pairs.load()), seconds);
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
        double lanes[2] = {fused, std::fma (c, a, b)};
#if defined(__x86_64__) || defined(_M_X64)
        _mm_storeu_pd (lanes, halvane::vecmath::EmulatedFmaSse2::mulAdd (_mm_set_pd (c, a), _mm_set_pd (a, b),
                                                                         _mm_set_pd (b, c)));
#endif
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
        // an addend of an odd last bit and a product a hair from half its ulp: the tie that only
        // the product's error decides, in the cheaper sum for products below the addend
        const double cOdd =
            std::nextafter (std::ldexp (1.0, exponent (random)), 0.0) * (coin (random) != 0 ? -1.0 : 1.0);
        const double cHalfUlp = std::ldexp (std::nextafter (std::abs (cOdd), INFINITY) - std::abs (cOdd), -1);
        const double up = 1.0 + std::ldexp (1.0, -27), down = 1.0 - std::ldexp (1.0, -27);
        check (up, cHalfUlp * down, cOdd);
        check (down, -cHalfUlp * up, cOdd);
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
#elif defined(HALVANE_VECMATH_NEON)
    EXPECT_EQ (chosen.path(), Path::neon);
    EXPECT_EQ (VectorMath::withPath (Path::avx2).path(), Path::neon);
#else
    EXPECT_EQ (chosen.path(), Path::scalar);
#endif
    EXPECT_EQ (VectorMath::withPath (Path::scalar).path(), Path::scalar);
}

// Lengths around the pack widths (and tanh's groups of four packs, with a pack and a tail after
// them), in place and out of place, with lanes the packs leave to the scalar kernels (NaN,
// infinities, huge arguments, negative bases) among ordinary ones, on every path.
TEST (VectorMathArrays, TailsInPlaceAndScalarLanesGiveTheScalarBits)
{
    const float awkward[] = {0.3f, NAN, -2.5f, INFINITY, 1e30f, -0.0f, 200.0f, 1e-42f, 7.0f, -90.0f, 0.7f};
    for (const auto& maths : runnablePaths())
        for (int n = 0; n <= 47; ++n)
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

// The sine evaluates only the polynomials some lane of a half takes: every pattern of even and odd
// quadrants over eight lanes (so every pattern over each half of every path), each lane in a
// quadrant of either sign of its polynomial, the upper lanes' arguments negative, gives the scalar
// kernels' bits.
TEST (VectorMathArrays, SinesOfLanesInMixedQuadrantsGiveTheScalarBits)
{
    constexpr int laneCount = 8;
    constexpr float halfPi = 1.57079633f;
    for (const auto& maths : runnablePaths())
        for (int oddLanes = 0; oddLanes < (1 << laneCount); ++oddLanes)
            for (const int upperHalfTurn : {0, 2})
            {
                std::vector<float> in (laneCount), out (laneCount);
                for (int j = 0; j < laneCount; ++j)
                {
                    const int quadrant = ((oddLanes >> j) & 1) + ((j + upperHalfTurn) & 2) - 2 * (j & 4);
                    in[static_cast<size_t> (j)] = halfPi * float (quadrant) + 0.1f * float (j - 3);
                }
                maths.sin (in.data(), out.data(), laneCount);
                for (int j = 0; j < laneCount; ++j)
                    ASSERT_EQ (bitsOf (out[static_cast<size_t> (j)]),
                               bitsOf (scalar::sin (in[static_cast<size_t> (j)])))
                        << pathName (maths.path()) << " odd lanes 0x" << std::hex << oddLanes << " lane "
                        << j;
            }
}

// tanh's packs compute a branch only where some lane takes it, and work in groups of packs that
// share that test: one lane of each branch, at every position of arrays the length of the widest
// group and a pack more, among lanes that all take another branch, gives the scalar kernels' bits.
TEST (VectorMathArrays, TanhOfOneLaneInABranchOfItsOwnGivesTheScalarBits)
{
    struct Branch
    {
        const char* name;
        float x;
    };
    // The ranges of x where expm1f(+-2|x|) takes each branch of its k, and tanh's own early
    // returns, both signs, with the first and last floats of each range.
    const Branch branches[] = {
        {"x (1 + x)", 1e-20f},
        {"x (1 + x), its last", -fromBits (0x23ffffffu)},
        {"expm1 of a itself, its first", fromBits (0x24000000u)},
        {"expm1 of a itself, its last", -fromBits (0x327fffffu)},
        {"k = 0, its first", fromBits (0x32800000u)},
        {"k = 0", -0.1f},
        {"k = 0, its last", fromBits (0x3e317218u)},
        {"k = -1, its first", -fromBits (0x3e317219u)},
        {"k = -1, its last", fromBits (0x3f051591u)},
        {"k below -1, its first", -fromBits (0x3f051592u)},
        {"k below -1, its last", fromBits (0x3f7fffffu)},
        {"k from 1 to 22, its first", -1.0f},
        {"k from 23 to 56", 10.0f},
        {"k from 23 to 56, its last", -fromBits (0x41afffffu)},
        {"saturated", 22.0f},
    };
    constexpr int length = 40;
    for (const auto& maths : runnablePaths())
        for (const auto& background : branches)
            for (const auto& odd : branches)
                for (int position = 0; position < length; ++position)
                {
                    std::vector<float> in (length, background.x), out (length);
                    in[static_cast<size_t> (position)] = odd.x;
                    maths.tanh (in.data(), out.data(), length);
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (bitsOf (out[static_cast<size_t> (i)]),
                                   bitsOf (scalar::tanh (in[static_cast<size_t> (i)])))
                            << pathName (maths.path()) << " lane " << i << ": " << odd.name << " at "
                            << position << " among " << background.name;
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
