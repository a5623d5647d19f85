/*
 * Supplies the pieces of a sweep over float inputs: numbered blocks of input, a thread pool to
 * work through them, and 64-bit digests that stand for whole arrays of floats. One-argument inputs
 * come from blockCount and blockInputs, which walk the 32-bit patterns at a stride; pairs come
 * from the closures of powBlocks, each of which fills one block when called. Digests are built in
 * two levels, floats into a block's digest and block digests into one, so blocks may be worked in
 * any order but must be combined in index order. readDigests loads digests from a text file under
 * the keys that digestKey forms.
 */
#include "FloatSweep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

namespace floatsweep
{
// Threads take the next job number from a shared counter, so a slow job holds up only its own
// thread. Calls to work overlap and come in no fixed order; it must tolerate that, and must not
// throw, since an exception leaving a thread ends the program.
void onEveryCore (uint64_t jobs, const std::function<void (uint64_t)>& work)
{
    // hardware_concurrency may return 0 when the count is unknown; without the max no thread would
    // start and no job would run.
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
    // The threads hold references to this function's locals and to work, so all must be joined
    // before it returns.
    for (auto& t : pool)
        t.join();
}

namespace
{
constexpr uint64_t floatCount = uint64_t{1} << 32;
constexpr uint32_t powBlockSize = 1 << 16;
} // namespace

// Rounds up, so a stride that doesn't divide the range evenly gets a shorter last block. The
// stride must not be 0.
uint64_t blockCount (uint64_t stride)
{
    const uint64_t span = uint64_t{blockSize} * stride;
    return (floatCount + span - 1) / span;
}

// Writes up to blockSize floats to in and returns how many; a block past the end gives 0.
int blockInputs (uint64_t block, uint64_t stride, float* in)
{
    const uint64_t span = uint64_t{blockSize} * stride;
    int n = 0;
    // b is 64 bits wide because a 32-bit counter would wrap to 0 before reaching floatCount, and
    // the loop could start over.
    for (uint64_t b = block * span; b < floatCount && n < blockSize; b += stride)
        in[n++] = fromBits (static_cast<uint32_t> (b));
    return n;
}

// The closures own copies of all they need, so they can outlive this call and run on any thread.
// The stride must not be 0, or the range loops would never advance.
std::vector<std::function<void (PowBlock&)>> powBlocks (uint64_t strideOfFloats)
{
    const auto stride = static_cast<uint32_t> (strideOfFloats);
    std::vector<std::function<void (PowBlock&)>> blocks;

    // The floats from low to high at a stride, each made into a pair; oneExponent where the
    // pairs share one.
    const auto everyFloatIn = [&] (float low, float high, uint32_t rangeStride, bool oneExponent, auto pair)
    {
        // For floats of positive sign the bit patterns rise with the value, so counting through
        // the bits visits the range in order. Neither bound may be negative.
        const uint64_t last = bitsOf (high);
        // Both ends are included: 0 to 1 at a stride of 64 spans 0x3f800000 patterns, exactly 254
        // blocks' worth, so a 255th block holds 1.0 alone.
        for (uint64_t first = bitsOf (low); first <= last; first += uint64_t{powBlockSize} * rangeStride)
            blocks.push_back (
                [=] (PowBlock& p)
                {
                    p.oneExponent = oneExponent;
                    // The size test ends the block where the next one's first begins, which holds
                    // only if p arrives empty and pair adds one base per call.
                    for (uint64_t b = first; b <= last && p.bases.size() < powBlockSize; b += rangeStride)
                        pair (p, fromBits (static_cast<uint32_t> (b)));
                });
    };
    // compressor: floor plus the input envelope; expander: floor plus a voice's envelope
    everyFloatIn (0.003f, 4.0f, stride, true, [] (PowBlock& p, float x) { p.add (x, -0.25f); });
    everyFloatIn (0.0015f, 4.0f, stride, true, [] (PowBlock& p, float x) { p.add (x, 0.33333334f); });
    // rate: 80 to the power of Current
    everyFloatIn (0.0f, 1.0f, 64 * stride, false, [] (PowBlock& p, float y) { p.add (80.0f, y); });

    // Random bits, and bases of 2^-30 to 2^30 with exponents within +-12, from the generator's raw
    // words (its sequence is fixed by the standard; the library's distributions are not).
    const uint32_t randomBlocks = 40'000'000 / stride / powBlockSize + 1;
    // Each block seeds its own generator, so its pairs don't depend on which blocks ran before.
    // The + 1 above keeps at least one block at large strides; stride 1 gives 610 + 1.
    for (uint32_t seed = 0; seed < randomBlocks; ++seed)
        blocks.push_back (
            [seed] (PowBlock& p)
            {
                std::mt19937 random (11 + seed);
                // 24 bits fit a float exactly, so this gives multiples of 2^-24 from 0 up to but
                // not including 1.
                const auto unit = [&random] { return static_cast<float> (random() >> 8) * 0x1p-24f; };
                // Half the block size, as each pass adds two pairs.
                for (uint32_t i = 0; i < powBlockSize / 2; ++i)
                {
                    // One draw per statement: the order of a call's arguments is not fixed.
                    const auto x = static_cast<uint32_t> (random());
                    const auto y = static_cast<uint32_t> (random());
                    p.add (fromBits (x), fromBits (y));
                    // The cast comes before the subtraction, which would otherwise wrap in
                    // unsigned arithmetic; the result runs from -30 to 30.
                    const int exponent = static_cast<int> (random() % 61) - 30;
                    const float mantissa = 1.0f + unit();
                    const float power = 24.0f * unit() - 12.0f;
                    p.add (std::ldexp (mantissa, exponent), power);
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

namespace
{
constexpr uint64_t fnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t fnvPrime = 0x100000001b3ull;

// One FNV-1a step per byte, lowest byte first by shifting, so the digest is the same whatever the
// machine's byte order.
uint64_t addWord (uint64_t h, uint64_t word, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        h = (h ^ ((word >> (8 * i)) & 0xffu)) * fnvPrime;
    return h;
}
} // namespace

// Hashes bits, not values: 0.0 and -0.0 differ, as do NaNs with different payloads. No values
// gives fnvOffset.
uint64_t digestOf (const float* values, size_t n)
{
    uint64_t h = fnvOffset;
    for (size_t i = 0; i < n; ++i)
        h = addWord (h, bitsOf (values[i]), 4);
    return h;
}

// Gives each block the digest digestOf would, but advances the chains side by side: within a chain
// every step waits for the one before, while separate chains can overlap in the processor.
void digestsOf (const float* const (&blocks)[blocksAtOnce], const size_t (&lengths)[blocksAtOnce],
                uint64_t (&digests)[blocksAtOnce])
{
    size_t common = lengths[0];
    for (const auto n : lengths)
        common = std::min (common, n);
    uint64_t h[blocksAtOnce];
    for (auto& chain : h)
        chain = fnvOffset;
    for (size_t i = 0; i < common; ++i)
        for (int b = 0; b < blocksAtOnce; ++b)
            h[b] = addWord (h[b], bitsOf (blocks[b][i]), 4);
    for (int b = 0; b < blocksAtOnce; ++b)
    {
        // Blocks longer than the shortest finish their remaining values one chain at a time.
        for (size_t i = common; i < lengths[b]; ++i)
            h[b] = addWord (h[b], bitsOf (blocks[b][i]), 4);
        digests[b] = h[b];
    }
}

// The order of the digests changes the result, so they must stand by block index, not by order of
// completion.
uint64_t digestOfBlocks (const std::vector<uint64_t>& blockDigests)
{
    uint64_t h = fnvOffset;
    for (const auto d : blockDigests)
        h = addWord (h, d, 8);
    return h;
}

std::string digestKey (const std::string& name, uint64_t stride)
{
    return name + " " + std::to_string (stride);
}

// Error is written only on failure and never cleared, so the caller should pass it empty; a file
// with no entries gives an empty map and no error.
std::map<std::string, uint64_t> readDigests (const std::string& path, std::string& error)
{
    std::map<std::string, uint64_t> digests;
    std::ifstream file (path);
    if (!file)
    {
        error = "cannot read " + path;
        return digests;
    }
    std::string line;
    for (int number = 1; std::getline (file, line); ++number)
    {
        // Without a '#', find returns npos and substr keeps the whole line; a line left blank is
        // skipped below.
        line = line.substr (0, line.find ('#'));
        std::istringstream fields (line);
        std::string name, digest, extra;
        uint64_t stride = 0;
        if (!(fields >> name))
            continue;
        // A fourth word is an error too. Exactly 16 lowercase hex digits fit 64 bits, so stoull
        // below can't throw.
        if (!(fields >> stride >> digest) || (fields >> extra) || digest.size() != 16 ||
            digest.find_first_not_of ("0123456789abcdef") != std::string::npos)
        {
            error = path + ":" + std::to_string (number) + ": not NAME STRIDE DIGEST (16 hex digits)";
            return {};
        }
        // The key is made from the parsed number, so strides written 7 and 007 count as
        // duplicates.
        const auto key = digestKey (name, stride);
        if (digests.count (key) != 0)
        {
            error = path + ":" + std::to_string (number) + ": a second digest for " + key;
            return {};
        }
        digests[key] = std::stoull (digest, nullptr, 16);
    }
    return digests;
}
} // namespace floatsweep
