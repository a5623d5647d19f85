#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
// Chunks that start anywhere on the ring, so that reads wrap at its end, with delays from the
// shortest to past the line's length (where only wrapping more than once finds the slot).
TEST (DelayLineChunk, LocatesEveryReadAsOneAtATime)
{
    DelayLine line;
    line.prepare (48000.0);
    const int length = line.length();
    const float delays[] = {4.0f,
                            4.75f,
                            31.3f,
                            300.5f,
                            static_cast<float> (length) - 3.5f,
                            static_cast<float> (length) + 2.25f,
                            2.5f * static_cast<float> (length)};

    for (int written = 0; written < length + 40; written += 37)
    {
        for (const int chunk : {1, 3, 4, 17, 32})
        {
            for (const float longest : delays)
            {
                std::array<float, 32> delaySamples;
                for (int i = 0; i < chunk; ++i)
                    delaySamples[static_cast<size_t> (i)] =
                        i % 2 == 0 ? longest : 4.0f + 0.37f * static_cast<float> (i);

                std::array<int, 32> taps, expectedTaps;
                std::array<float, 32> fracs, expectedFracs;
                line.locateChunk (delaySamples.data(), chunk, taps.data(), fracs.data());
                for (int i = 0; i < chunk; ++i)
                {
                    const auto s = static_cast<size_t> (i);
                    line.locate (i, delaySamples[s], expectedTaps[s], expectedFracs[s]);
                    ASSERT_EQ (taps[s], expectedTaps[s])
                        << "written " << written << ", delay " << delaySamples[s];
                    ASSERT_EQ (std::memcmp (&fracs[s], &expectedFracs[s], sizeof (float)), 0)
                        << "written " << written << ", delay " << delaySamples[s];
                }
            }
        }
        for (int i = 0; i < 37; ++i)
            line.write (0.0f);
    }
}
// Delays longer than the line, some more than twice as long, against where the read falls worked
// out here: the slot after the chunk's sample i is written, less the delay, taken round the ring
// into [0, length). Every delay is a whole number of quarter samples, so the worked-out place is
// exact in floats too and the bits must agree; the chunk's other reads are short.
TEST (DelayLineChunk, WrapsReadsLongerThanTheLineRoundTheRing)
{
    DelayLine line;
    line.prepare (48000.0);
    const int length = line.length();
    const double ring = static_cast<double> (length);
    const double longDelays[] = {ring + 2.25, 2.0 * ring - 0.75, 2.5 * ring, 3.0 * ring + 0.5,
                                 7.0 * ring - 1.25};

    for (int written = 0; written < length + 40; written += 41)
    {
        for (const int chunk : {1, 3, 4, 17, 32})
        {
            for (const double longest : longDelays)
            {
                std::array<float, 32> delaySamples;
                for (int i = 0; i < chunk; ++i)
                    delaySamples[static_cast<size_t> (i)] =
                        static_cast<float> (i % 3 == 0 ? longest : 4.0 + 0.25 * i);

                std::array<int, 32> taps;
                std::array<float, 32> fracs;
                line.locateChunk (delaySamples.data(), chunk, taps.data(), fracs.data());
                for (int i = 0; i < chunk; ++i)
                {
                    const auto s = static_cast<size_t> (i);
                    const double afterWrite = static_cast<double> ((line.writeIndex() + i + 1) % length);
                    double position = std::fmod (afterWrite - static_cast<double> (delaySamples[s]), ring);
                    if (position < 0.0)
                        position += ring;
                    const double slot = std::floor (position);
                    ASSERT_EQ (taps[s], static_cast<int> (slot))
                        << "written " << written << ", delay " << delaySamples[s] << ", chunk " << chunk;
                    ASSERT_EQ (fracs[s], static_cast<float> (position - slot))
                        << "written " << written << ", delay " << delaySamples[s] << ", chunk " << chunk;
                }
            }
        }
        for (int i = 0; i < 41; ++i)
            line.write (0.0f);
    }
}

// Reads whose taps lie inside the ring, at either end of it, and past either end (where they wrap),
// in every position of a chunk's blocks: each sample's read must be the interpolation of its own
// four taps, bit for bit.
TEST (DelayLineChunk, ReadsEverySampleFromItsOwnFourTaps)
{
    DelayLine line;
    line.prepare (48000.0);
    const int length = line.length();
    for (int slot = 0; slot < length; ++slot)
        line.write (std::sin (0.37f * static_cast<float> (slot)) + 0.001f * static_cast<float> (slot));

    const int edges[] = {0, 1, 2, length - 4, length - 3, length - 2, length - 1};
    for (const int edge : edges)
    {
        for (const int from : {0, 1, 3})
        {
            for (const int to : {from + 1, from + 4, from + 7, 32})
            {
                std::array<int, 32> i0;
                std::array<float, 32> frac;
                for (size_t i = 0; i < 32; ++i)
                {
                    // The edge slot in every other sample, the others far inside the ring.
                    i0[i] = i % 2 == 0 ? edge : (100 + 37 * static_cast<int> (i)) % (length - 8) + 4;
                    frac[i] = 0.03f * static_cast<float> (i);
                }
                std::array<float, 32> read{};
                line.readChunk (i0.data(), frac.data(), from, to, read.data());
                for (int i = from; i < to; ++i)
                {
                    const auto s = static_cast<size_t> (i);
                    float y0, y1, y2, y3;
                    line.tapsAround (i0[s], y0, y1, y2, y3);
                    const float expected = DelayLine::interpolateCubic (y0, y1, y2, y3, frac[s]);
                    ASSERT_EQ (std::memcmp (&read[s], &expected, sizeof (float)), 0)
                        << "tap " << i0[s] << ", sample " << i << " of " << from << ".." << to;
                }
            }
        }
    }
}
} // namespace
