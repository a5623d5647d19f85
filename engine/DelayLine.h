#pragma once

#include "engine/StageIsa.h"

#include <array>
#include <cstddef>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

/** The one line all voices read: a ring of samples written by the input stage, one per sample. */
class DelayLine
{
public:
    /** Sizes the line for the rate, all zeros, writing from slot 0. */
    void prepare (double sampleRate);

    int length() const noexcept { return lineLength; }
    int writeIndex() const noexcept { return nextWrite; }
    const std::vector<float>& samples() const noexcept { return line; }

    HALVANE_STAGE_INLINE void write (float sample) noexcept
    {
        line[static_cast<std::size_t> (nextWrite)] = sample;
        if (++nextWrite == lineLength)
            nextWrite = 0;
    }

    /** Where a read delaySamples behind the write of the chunk's sample i falls: the first tap's
        neighbour i0 and the fraction past it. */
    HALVANE_STAGE_INLINE void locate (int i, float delaySamples, int& i0, float& frac) const noexcept
    {
        int readIndex = nextWrite + i + 1; // the slot after sample i's write
        if (readIndex >= lineLength)
            readIndex -= lineLength;
        float position = static_cast<float> (readIndex) - delaySamples;
        while (position < 0.0f)
            position += static_cast<float> (lineLength);
        i0 = static_cast<int> (position);
        frac = position - static_cast<float> (i0);
    }

    /** locate for samples 0..length - 1 of a chunk at once, four at a time where the processor
        has SSE2. A delay longer than the line (never the engine's) takes the one-at-a-time path,
        which wraps as often as it needs. */
    HALVANE_STAGE_INLINE void locateChunk (const float* delaySamples, int length, int* i0,
                                           float* frac) const noexcept
    {
        bool wrappedEnough = true;
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128i lengthInt = _mm_set1_epi32 (lineLength);
        const __m128i lastIndex = _mm_set1_epi32 (lineLength - 1);
        const __m128 lengthFloat = _mm_set1_ps (static_cast<float> (lineLength));
        const __m128 zero = _mm_setzero_ps();
        __m128 allWrapped = _mm_castsi128_ps (_mm_set1_epi32 (-1));
        for (; i + 4 <= length; i += 4)
        {
            __m128i readIndex =
                _mm_add_epi32 (_mm_set1_epi32 (nextWrite + i + 1), _mm_setr_epi32 (0, 1, 2, 3));
            readIndex =
                _mm_sub_epi32 (readIndex, _mm_and_si128 (_mm_cmpgt_epi32 (readIndex, lastIndex), lengthInt));
            const __m128 unwrapped =
                _mm_sub_ps (_mm_cvtepi32_ps (readIndex), _mm_loadu_ps (delaySamples + i));
            const __m128 negative = _mm_cmplt_ps (unwrapped, zero);
            const __m128 position = _mm_or_ps (_mm_and_ps (negative, _mm_add_ps (unwrapped, lengthFloat)),
                                               _mm_andnot_ps (negative, unwrapped));
            allWrapped = _mm_and_ps (allWrapped, _mm_cmpge_ps (position, zero));
            const __m128i index = _mm_cvttps_epi32 (position);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (i0 + i), index);
            _mm_storeu_ps (frac + i, _mm_sub_ps (position, _mm_cvtepi32_ps (index)));
        }
        wrappedEnough = _mm_movemask_ps (allWrapped) == 0xf;
#endif
        for (; i < length; ++i)
        {
            int readIndex = nextWrite + i + 1;
            readIndex = readIndex >= lineLength ? readIndex - lineLength : readIndex;
            float position = static_cast<float> (readIndex) - delaySamples[i];
            if (position < 0.0f)
                position += static_cast<float> (lineLength);
            wrappedEnough = wrappedEnough && position >= 0.0f;
            i0[i] = static_cast<int> (position);
            frac[i] = position - static_cast<float> (i0[i]);
        }
        if (!wrappedEnough)
            for (int j = 0; j < length; ++j)
                locate (j, delaySamples[j], i0[j], frac[j]);
    }

    /** True when the taps around i0 touch a slot that a chunk of the given length, starting at
        the current write index, writes: such a read must wait for that write. */
    HALVANE_STAGE_INLINE bool tapsMeetChunkWrites (int i0, int chunkLength) const noexcept
    {
        int firstTapFromChunkStart = i0 - 1 - nextWrite;
        firstTapFromChunkStart += firstTapFromChunkStart < 0 ? lineLength : 0;
        return (firstTapFromChunkStart < chunkLength) | (firstTapFromChunkStart > lineLength - 4);
    }

    /** The line read between taps i0[i] and i0[i] + 1 at frac[i], from the four taps around
        them, for samples from..to - 1 of a chunk, eight or four samples at a time in vector
        lanes. */
    HALVANE_STAGE_INLINE void readChunk (const int* i0, const float* frac, int from, int to,
                                         float* out) const noexcept
    {
        int i = from;
#if defined(__AVX2__)
        // Eight samples at a time: samples s and s + 4 share a register, one in each half.
        for (; i + 8 <= to; i += 8)
        {
            __m256 y0, y1, y2, y3;
            {
                __m128 a, b, c, d, e, f, g, h;
                // One test for the eight, in vector lanes.
                const __m256i indices = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (i0 + i));
                const __m256i inside =
                    _mm256_and_si256 (_mm256_cmpgt_epi32 (indices, _mm256_setzero_si256()),
                                      _mm256_cmpgt_epi32 (_mm256_set1_epi32 (lineLength - 2), indices));
                if (_mm256_movemask_ps (_mm256_castsi256_ps (inside)) == 0xff)
                {
                    a = _mm_loadu_ps (line.data() + (i0[i] - 1));
                    b = _mm_loadu_ps (line.data() + (i0[i + 1] - 1));
                    c = _mm_loadu_ps (line.data() + (i0[i + 2] - 1));
                    d = _mm_loadu_ps (line.data() + (i0[i + 3] - 1));
                    e = _mm_loadu_ps (line.data() + (i0[i + 4] - 1));
                    f = _mm_loadu_ps (line.data() + (i0[i + 5] - 1));
                    g = _mm_loadu_ps (line.data() + (i0[i + 6] - 1));
                    h = _mm_loadu_ps (line.data() + (i0[i + 7] - 1));
                }
                else
                {
                    tapsOfFour (i0 + i, a, b, c, d);
                    tapsOfFour (i0 + i + 4, e, f, g, h);
                }
                y0 = _mm256_insertf128_ps (_mm256_castps128_ps256 (a), e, 1);
                y1 = _mm256_insertf128_ps (_mm256_castps128_ps256 (b), f, 1);
                y2 = _mm256_insertf128_ps (_mm256_castps128_ps256 (c), g, 1);
                y3 = _mm256_insertf128_ps (_mm256_castps128_ps256 (d), h, 1);
            }
            const __m256 t0 = _mm256_unpacklo_ps (y0, y1);
            const __m256 t1 = _mm256_unpackhi_ps (y0, y1);
            const __m256 t2 = _mm256_unpacklo_ps (y2, y3);
            const __m256 t3 = _mm256_unpackhi_ps (y2, y3);
            y0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
            y1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
            y2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
            y3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
            const auto times = [] (__m256 a, float b) { return _mm256_mul_ps (a, _mm256_set1_ps (b)); };
            const __m256 c1 = times (_mm256_sub_ps (y2, y0), 0.5f);
            const __m256 c2 = _mm256_sub_ps (
                _mm256_add_ps (_mm256_sub_ps (y0, times (y1, 2.5f)), times (y2, 2.0f)), times (y3, 0.5f));
            const __m256 c3 =
                _mm256_add_ps (times (_mm256_sub_ps (y1, y2), 1.5f), times (_mm256_sub_ps (y3, y0), 0.5f));
            const __m256 f = _mm256_loadu_ps (frac + i);
            const __m256 value = _mm256_add_ps (
                _mm256_mul_ps (
                    _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (c3, f), c2), f), c1), f),
                y1);
            _mm256_storeu_ps (out + i, value);
        }
#endif
#if defined(__SSE2__) || defined(_M_X64)
        // A sample's four taps are neighbours in the ring, read with one load straight into a
        // register; four samples' taps are then turned into four vectors of one tap each and
        // interpolated together, with the operations of interpolateCubic in its order.
        for (; i + 4 <= to; i += 4)
        {
            __m128 y0, y1, y2, y3;
            tapsOfFour (i0 + i, y0, y1, y2, y3);
            _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
            const auto times = [] (__m128 a, float b) { return _mm_mul_ps (a, _mm_set1_ps (b)); };
            const __m128 c1 = times (_mm_sub_ps (y2, y0), 0.5f);
            const __m128 c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (y0, times (y1, 2.5f)), times (y2, 2.0f)),
                                          times (y3, 0.5f));
            const __m128 c3 =
                _mm_add_ps (times (_mm_sub_ps (y1, y2), 1.5f), times (_mm_sub_ps (y3, y0), 0.5f));
            const __m128 f = _mm_loadu_ps (frac + i);
            const __m128 value = _mm_add_ps (
                _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, f), c2), f), c1), f), y1);
            _mm_storeu_ps (out + i, value);
        }
#endif
        for (; i < to; ++i)
        {
            float y0, y1, y2, y3;
            tapsAround (i0[i], y0, y1, y2, y3);
            out[i] = interpolateCubic (y0, y1, y2, y3, frac[i]);
        }
    }

    /** The taps i0 - 1 to i0 + 2. */
    HALVANE_STAGE_INLINE void tapsAround (int i0, float& y0, float& y1, float& y2, float& y3) const noexcept
    {
        if (tapsInsideRing (i0)) // as nearly always
        {
            const float* taps = line.data() + (i0 - 1);
            y0 = taps[0];
            y1 = taps[1];
            y2 = taps[2];
            y3 = taps[3];
            return;
        }
        y0 = at (i0 - 1);
        y1 = at (i0);
        y2 = at (i0 + 1);
        y3 = at (i0 + 2);
    }

    /** Catmull-Rom interpolation between y1 and y2 at frac in [0, 1). */
    static HALVANE_STAGE_INLINE float interpolateCubic (float y0, float y1, float y2, float y3,
                                                        float frac) noexcept
    {
        const float c1 = (y2 - y0) * 0.5f;
        const float c2 = y0 - y1 * 2.5f + y2 * 2.0f - y3 * 0.5f;
        const float c3 = (y1 - y2) * 1.5f + (y3 - y0) * 0.5f;
        return ((c3 * frac + c2) * frac + c1) * frac + y1;
    }

private:
#if defined(__SSE2__) || defined(_M_X64)
    /** The four taps of each of four consecutive samples, a sample's taps to a vector. */
    HALVANE_STAGE_INLINE void tapsOfFour (const int* i0, __m128& a, __m128& b, __m128& c,
                                          __m128& d) const noexcept
    {
        // One test for the four, as nearly always every read lies inside the ring.
        if (tapsInsideRing (i0[0]) & tapsInsideRing (i0[1]) & tapsInsideRing (i0[2]) & tapsInsideRing (i0[3]))
        {
            a = _mm_loadu_ps (line.data() + (i0[0] - 1));
            b = _mm_loadu_ps (line.data() + (i0[1] - 1));
            c = _mm_loadu_ps (line.data() + (i0[2] - 1));
            d = _mm_loadu_ps (line.data() + (i0[3] - 1));
            return;
        }
        alignas (16) std::array<std::array<float, 4>, 4> taps;
        for (size_t s = 0; s < 4; ++s)
            tapsAround (i0[s], taps[s][0], taps[s][1], taps[s][2], taps[s][3]);
        a = _mm_load_ps (taps[0].data());
        b = _mm_load_ps (taps[1].data());
        c = _mm_load_ps (taps[2].data());
        d = _mm_load_ps (taps[3].data());
    }
#endif

    /** True when all four taps around i0 lie inside the ring without wrapping. */
    HALVANE_STAGE_INLINE bool tapsInsideRing (int i0) const noexcept
    {
        return i0 >= 1 && i0 < lineLength - 2;
    }

    /** The sample at an index at most one line length outside the ring. */
    HALVANE_STAGE_INLINE float at (int index) const noexcept
    {
        if (index < 0)
            index += lineLength;
        else if (index >= lineLength)
            index -= lineLength;
        return line[static_cast<std::size_t> (index)];
    }

    std::vector<float> line;
    int lineLength = 0;
    int nextWrite = 0;
};
