// Writes tests/data/float-digests.txt anew: the digests of glibc 2.36's tanhf, expf, sinf, cosf
// and powf (its builds for processors with FMA, the definition of the engine's float functions)
// over every float and over every 257th, and over the powf pairs of both sweeps. Run it only on
// glibc 2.36 on an x86-64 processor with AVX2 and FMA, and only when that definition is meant to
// be taken again; the tests compare every form of the engine's functions with what it writes.
//   make_float_digests OUTPUT_FILE
#include "FloatSweep.h"

#include "engine/vecmath/VectorMath.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace
{
// Compares the version the running process reports, not the one it was compiled against, and by
// exact text, so "2.35" or "2.37" is refused. Away from glibc or x86-64 the answer is false at
// compile time, which makes main stop before any sweep.
bool libraryIsTheDefinition()
{
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(_M_X64))
    return std::string (gnu_get_libc_version()) == "2.36" &&
           halvane::vecmath::VectorMath::processorRuns (halvane::vecmath::VectorMath::Path::avx2);
#else
    return false;
#endif
}

struct Function
{
    const char* name;
    float (*library) (float);
};

// The names become the first word of each output line, and the tests look digests up by the same
// names. Each lambda takes a float, which selects the float overload of the std function; a double
// result rounded to float could differ in its last bit. pow takes two arguments and has its own
// sweep below.
const Function functions[] = {
    {"tanh", [] (float x) { return std::tanh (x); }},
    {"exp", [] (float x) { return std::exp (x); }},
    {"sin", [] (float x) { return std::sin (x); }},
    {"cos", [] (float x) { return std::cos (x); }},
};

// Each job writes only its own element of digests, so the threads need no lock, and the final
// combination reads them in block order whatever order they finished in.
uint64_t unaryDigest (const Function& function, uint64_t stride)
{
    std::vector<uint64_t> digests (floatsweep::blockCount (stride));
    floatsweep::onEveryCore (digests.size(),
                             [&] (uint64_t block)
                             {
                                 // Local to the job, because several blocks are computed at the
                                 // same time.
                                 std::vector<float> in (floatsweep::blockSize), out (floatsweep::blockSize);
                                 const int n = floatsweep::blockInputs (block, stride, in.data());
                                 for (int i = 0; i < n; ++i)
                                     out[static_cast<size_t> (i)] =
                                         function.library (in[static_cast<size_t> (i)]);
                                 // Only the n outputs computed are digested; a block may hold
                                 // fewer than blockSize inputs, and the rest of the buffer is just
                                 // zeros.
                                 digests[block] = floatsweep::digestOf (out.data(), static_cast<size_t> (n));
                             });
    return floatsweep::digestOfBlocks (digests);
}

uint64_t powDigest (uint64_t stride)
{
    const auto blocks = floatsweep::powBlocks (stride);
    std::vector<uint64_t> digests (blocks.size());
    floatsweep::onEveryCore (digests.size(),
                             [&] (uint64_t block)
                             {
                                 floatsweep::PowBlock p;
                                 blocks[block](p);
                                 std::vector<float> out (p.bases.size());
                                 // One call per pair, even where the block has oneExponent set:
                                 // that flag only matters to the array entry points the tests
                                 // exercise.
                                 for (size_t i = 0; i < out.size(); ++i)
                                     out[i] = std::pow (p.bases[i], p.exponents[i]);
                                 digests[block] = floatsweep::digestOf (out.data(), out.size());
                             });
    return floatsweep::digestOfBlocks (digests);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_float_digests OUTPUT_FILE\n");
        return 2;
    }
    if (!libraryIsTheDefinition())
    {
        std::fprintf (stderr,
                      "make_float_digests: the float functions are defined as glibc 2.36's on an x86-64 "
                      "processor with AVX2 and FMA; this is not such a machine\n");
        return 1;
    }
    std::string text =
        "# The digests of glibc 2.36's float functions (its builds for processors with FMA), which\n"
        "# define the engine's: NAME STRIDE DIGEST, over every STRIDE-th float (pow: over the test's\n"
        "# pairs for that stride). Written by make_float_digests; never by a test.\n";
    char line[128];
    // These must stay the strides the tests' inputStride can return, 1 and 257, or a build finds
    // no digest under its key.
    for (const uint64_t stride : {uint64_t{1}, uint64_t{257}})
    {
        for (const auto& function : functions)
        {
            std::snprintf (line, sizeof line, "%s %llu %016llx\n", function.name,
                           static_cast<unsigned long long> (stride),
                           static_cast<unsigned long long> (unaryDigest (function, stride)));
            text += line;
            std::fputs (line, stdout);
        }
        std::snprintf (line, sizeof line, "pow %llu %016llx\n", static_cast<unsigned long long> (stride),
                       static_cast<unsigned long long> (powDigest (stride)));
        text += line;
        std::fputs (line, stdout);
    }
    // Opened only after all sweeps are done, since trunc empties the old file: a refused or
    // interrupted sweep leaves the earlier digests in place.
    std::ofstream file (argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    // The flush brings a failed write to light here; a failed open is caught too, as the stream
    // stays in its failed state.
    if (!file.flush())
    {
        std::fprintf (stderr, "make_float_digests: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
