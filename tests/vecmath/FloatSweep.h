#pragma once

// What the comparisons of the engine's float functions and the program that writes their digests
// (make_float_digests) share: the inputs, taken in blocks that the cores share out, and the digest
// of a function's outputs, which does not depend on how many cores computed it.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace floatsweep
{
// Inline: the comparisons call them for every output of every form, billions of times.
inline uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline float fromBits (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// Calls work (job) for jobs 0 .. jobs - 1, taken in turn by one thread per core.
void onEveryCore (uint64_t jobs, const std::function<void (uint64_t)>& work);

// Every stride-th float, from the bits 0 upwards, in blocks of blockSize inputs.
constexpr int blockSize = 1 << 16;
uint64_t blockCount (uint64_t stride);
// The inputs of one block into in (blockSize floats); returns how many there are.
int blockInputs (uint64_t block, uint64_t stride, float* in);

// Pairs (base, exponent) for powf in blocks the cores take in turn: the engine's compressor and
// expander (fixed exponents over every float their bases take at the stride, also through the
// entry point with one exponent for the whole array, as the engine calls it) and the rate's power
// of 80, then random pairs over all bit patterns and over ordinary magnitudes, then every pair of
// edge values. The same pairs on every machine: made from bits and exact operations only.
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
std::vector<std::function<void (PowBlock&)>> powBlocks (uint64_t stride);

// A 64-bit digest (FNV-1a over each output's four bytes, lowest first) of one block's outputs, and
// the blocks' digests, in block order, combined the same way into one.
uint64_t digestOf (const float* values, size_t n);
// digestOf of four blocks at once (the digest is one chain of multiplications per block, so four
// chains side by side take about the time of one).
constexpr int blocksAtOnce = 4;
void digestsOf (const float* const (&blocks)[blocksAtOnce], const size_t (&lengths)[blocksAtOnce],
                uint64_t (&digests)[blocksAtOnce]);
uint64_t digestOfBlocks (const std::vector<uint64_t>& blockDigests);

// The committed digests, one a line: "NAME STRIDE DIGEST" (the digest in hex), # for comments.
// Keys are "NAME STRIDE".
std::string digestKey (const std::string& name, uint64_t stride);
std::map<std::string, uint64_t> readDigests (const std::string& path, std::string& error);
} // namespace floatsweep
