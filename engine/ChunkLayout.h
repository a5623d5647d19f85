#pragma once

#include "engine/StageIsa.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

/** The shapes the engine's stages hand each other: a block runs in chunks of at most chunkLength
    samples, and each stage runs over the whole chunk before the next one starts. */
namespace ChunkLayout
{
constexpr int maxVoices = 6;
constexpr int chunkLength = 32;

using VoiceValues = std::array<float, maxVoices>;
using ChunkValues = std::array<float, chunkLength>;
/** One value per voice and sample, voice by voice, so that a stage's arithmetic for one voice
    runs over consecutive samples. */
using VoiceChunk = std::array<ChunkValues, maxVoices>;

constexpr bool isSupportedVoiceCount (int voiceCount) noexcept
{
    return voiceCount == 2 || voiceCount == 4 || voiceCount == 6;
}

/** Calls body with the voice count as a compile-time constant (2, 4 or 6), so that loops over the
    voices unroll and their running states stay in registers. Any other count is a broken voicing
    table: it stops the program rather than run some other number of voices. */
template <typename Body>
HALVANE_STAGE_INLINE void withVoiceCount (int voiceCount, Body&& body)
{
    switch (voiceCount)
    {
    case 2:
        body (std::integral_constant<size_t, 2>{});
        break;
    case 4:
        body (std::integral_constant<size_t, 4>{});
        break;
    case 6:
        body (std::integral_constant<size_t, 6>{});
        break;
    default:
        std::abort();
    }
}

} // namespace ChunkLayout
