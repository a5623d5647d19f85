#include "engine/vecmath/VectorMath.h"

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

using halvane::vecmath::VectorMath;
using Path = VectorMath::Path;

namespace
{
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

float fromBits (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// glibc picks its expf, powf and sinf built for FMA where the processor has AVX2 and FMA; the
// test command also runs this program with those hidden from glibc (GLIBC_TUNABLES) and says
// so in HALVANE_LIBRARY_WITHOUT_FMA.
bool libraryRunsWithoutFma()
{
    return std::getenv ("HALVANE_LIBRARY_WITHOUT_FMA") != nullptr;
}

// The vector path that must match the library's build, lane for lane.
Path pathMatchingTheLibrary()
{
    if (!libraryRunsWithoutFma() && VectorMath::processorRuns (Path::avx2))
        return Path::avx2;
    return Path::sse2;
}

// Every float in the plain build's first run. The run with the library's builds for FMA hidden
// proves the four-lane path this machine does not use, on every 17th float (an odd stride, so
// the low mantissa bits take every value); sanitizer builds, many times slower, every 257th.
uint64_t inputStride()
{
#if HALVANE_VECMATH_EXHAUSTIVE
    return libraryRunsWithoutFma() ? 17 : 1;
#else
    return 257;
#endif
}

std::string pathName (Path p)
{
    return p == Path::avx2 ? "avx2" : p == Path::sse2 ? "sse2" : "library";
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

// Every float bit pattern (or the sample) through each of `paths` and through the library once,
// one value at a time; a mismatch counts against the path that made it.
template <class Library>
void compareEveryFloat (const std::vector<VectorMath>& paths,
                        void (VectorMath::*vector) (const float*, float*, int) const noexcept,
                        Library library, std::vector<Mismatches>& mismatches)
{
    constexpr uint64_t total = uint64_t{1} << 32;
    constexpr int blockSize = 1 << 16;
    const uint64_t stride = inputStride();
    const uint64_t blockSpan = uint64_t{blockSize} * stride;
    onEveryCore ((total + blockSpan - 1) / blockSpan,
                 [&] (uint64_t job)
                 {
                     thread_local std::vector<float> in (blockSize), out (blockSize), expected (blockSize);
                     int n = 0;
                     for (uint64_t b = job * blockSpan; b < total && n < blockSize; b += stride)
                         in[static_cast<size_t> (n++)] = fromBits (static_cast<uint32_t> (b));
                     for (int i = 0; i < n; ++i)
                         expected[static_cast<size_t> (i)] = library (in[static_cast<size_t> (i)]);
                     for (size_t p = 0; p < paths.size(); ++p)
                     {
                         (paths[p].*vector) (in.data(), out.data(), n);
                         for (int i = 0; i < n; ++i)
                             if (bitsOf (out[static_cast<size_t> (i)]) !=
                                 bitsOf (expected[static_cast<size_t> (i)]))
                                 if (mismatches[p].count.fetch_add (1) == 0)
                                     mismatches[p].first = bitsOf (in[static_cast<size_t> (i)]);
                     }
                 });
}

struct UnaryCase
{
    const char* name;
    void (VectorMath::*vector) (const float*, float*, int) const noexcept;
    float (*library) (float);
    bool libraryHasFmaVariant;
};

const UnaryCase unaryCases[] = {
    {"tanh", &VectorMath::tanh, [] (float x) { return std::tanh (x); }, false},
    {"exp", &VectorMath::exp, [] (float x) { return std::exp (x); }, true},
    {"sin", &VectorMath::sin, [] (float x) { return std::sin (x); }, true},
};

void PrintTo (const UnaryCase& function, std::ostream* out)
{
    *out << function.name;
}

class EveryFloat : public testing::TestWithParam<UnaryCase>
{
};

// tanhf has one build for every processor, so every path the processor runs must match it, all
// in one pass over the inputs; the others must match on the path of the build glibc chose.
TEST_P (EveryFloat, MatchesTheLibraryBitForBit)
{
    const auto& function = GetParam();
    std::vector<VectorMath> paths;
    for (const auto path : {Path::sse2, Path::avx2})
        if (VectorMath::processorRuns (path) &&
            (!function.libraryHasFmaVariant || path == pathMatchingTheLibrary()))
            paths.push_back (VectorMath::withPath (path));
    if (paths.empty())
        GTEST_SKIP() << "this processor runs no vector path";

    std::vector<Mismatches> mismatches (paths.size());
    const auto started = std::chrono::steady_clock::now();
    compareEveryFloat (paths, function.vector, function.library, mismatches);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    RecordProperty ("seconds", std::to_string (seconds));
    std::string names;
    for (size_t p = 0; p < paths.size(); ++p)
    {
        names += (p == 0 ? "" : "+") + pathName (paths[p].path());
        EXPECT_EQ (mismatches[p].count.load(), 0u)
            << pathName (paths[p].path()) << ": first differing input 0x" << std::hex
            << mismatches[p].first.load();
    }
    std::printf ("%s/%s: every %llu-th float in %.1f s\n", function.name, names.c_str(),
                 static_cast<unsigned long long> (inputStride()), seconds);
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

TEST (VectorMathPow, MatchesTheLibraryOnPairs)
{
    const auto path = pathMatchingTheLibrary();
    const auto maths = VectorMath::withPath (path);
    if (maths.path() != path)
        GTEST_SKIP() << "this processor has no " << pathName (path);

    const auto blocks = powBlocks();
    std::atomic<uint64_t> pairs{0};
    std::mutex failuresLock;
    std::vector<std::string> failures;
    const auto fail = [&] (const char* form, float x, float y)
    {
        const std::lock_guard<std::mutex> hold (failuresLock);
        if (failures.size() < 5)
            failures.push_back (std::string (form) + " powf(" + std::to_string (x) + ", " +
                                std::to_string (y) + ")");
    };

    onEveryCore (blocks.size(),
                 [&] (uint64_t job)
                 {
                     PowBlock p;
                     blocks[job](p);
                     const int n = static_cast<int> (p.bases.size());
                     std::vector<float> expected (p.bases.size()), out (p.bases.size());
                     for (size_t i = 0; i < p.bases.size(); ++i)
                         expected[i] = std::pow (p.bases[i], p.exponents[i]);
                     maths.pow (p.bases.data(), p.exponents.data(), out.data(), n);
                     for (size_t i = 0; i < p.bases.size(); ++i)
                         if (bitsOf (out[i]) != bitsOf (expected[i]))
                             fail ("pairs:", p.bases[i], p.exponents[i]);
                     if (p.oneExponent)
                     {
                         maths.pow (p.bases.data(), p.exponents[0], out.data(), n);
                         for (size_t i = 0; i < p.bases.size(); ++i)
                             if (bitsOf (out[i]) != bitsOf (expected[i]))
                                 fail ("one exponent:", p.bases[i], p.exponents[i]);
                     }
                     pairs += p.bases.size();
                 });

    for (const auto& failure : failures)
        ADD_FAILURE() << failure;
    EXPECT_TRUE (failures.empty()) << "of " << pairs.load() << " pairs";
    std::printf ("powf: %llu pairs\n", static_cast<unsigned long long> (pairs.load()));
}

// The guard: on this machine (x86-64 with glibc) a vector path agrees with the library and is the
// one chosen; a forced library path is the library itself.
TEST (VectorMathGuard, ChoosesAPathThatAgreesWithTheLibrary)
{
    const auto chosen = VectorMath::forThisMachine();
#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GLIBC__)
    EXPECT_NE (chosen.path(), Path::library);
    EXPECT_EQ (chosen.path(), pathMatchingTheLibrary());
#endif
    EXPECT_TRUE (VectorMath::agreesWithLibrary (chosen.path()));
    // The check is fine enough to tell glibc's builds with and without fused multiply-adds apart.
    if (VectorMath::processorRuns (Path::avx2))
    {
        EXPECT_FALSE (VectorMath::agreesWithLibrary (chosen.path() == Path::avx2 ? Path::sse2 : Path::avx2));
    }
    EXPECT_TRUE (VectorMath::agreesWithLibrary (Path::library));
    EXPECT_EQ (VectorMath::withPath (Path::library).path(), Path::library);
}

// Lengths around the pack widths, in place and out of place, with lanes the kernels leave to the
// library (NaN, infinities, huge arguments, negative bases) among ordinary ones.
TEST (VectorMathArrays, TailsInPlaceAndLibraryLanesMatchTheLibrary)
{
    const auto maths = VectorMath::forThisMachine();
    const float awkward[] = {0.3f, NAN, -2.5f, INFINITY, 1e30f, -0.0f, 200.0f, 1e-42f, 7.0f, -90.0f, 0.7f};
    for (int n = 0; n <= 19; ++n)
    {
        std::vector<float> in (static_cast<size_t> (n)), out (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
            in[static_cast<size_t> (i)] = awkward[i % 11] * (1.0f + 0.01f * float (i));
        for (const auto& function : unaryCases)
        {
            (maths.*function.vector) (in.data(), out.data(), n);
            auto inPlace = in;
            (maths.*function.vector) (inPlace.data(), inPlace.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const auto expected = bitsOf (function.library (in[static_cast<size_t> (i)]));
                ASSERT_EQ (bitsOf (out[static_cast<size_t> (i)]), expected)
                    << function.name << " n=" << n << " i=" << i;
                ASSERT_EQ (bitsOf (inPlace[static_cast<size_t> (i)]), expected)
                    << function.name << " in place, n=" << n;
            }
        }
        auto inPlace = in;
        maths.pow (inPlace.data(), -0.25f, inPlace.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bitsOf (inPlace[static_cast<size_t> (i)]),
                       bitsOf (std::pow (in[static_cast<size_t> (i)], -0.25f)))
                << "n=" << n;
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
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}
} // namespace
