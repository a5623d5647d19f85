/*
 * Finds where the processor's own block ends by reading the wrapper's trailer backwards from the
 * end of the state.
 */
#include "processor/WrapperStateTrailer.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
constexpr char wrapperMarker[] = "JUCEPrivateData";
constexpr std::size_t wrapperMarkerLength = sizeof (wrapperMarker) - 1;
constexpr std::size_t wrapperSizeFieldBytes = 8;
} // namespace

// The fixed part of the trailer is 15 marker bytes and two 8-byte size fields, 31 in all. A
// 200-byte state with 20 private bytes gives 200 - 20 - 31 = 149. A null state counts as one
// without a marker.
std::optional<std::size_t> WrapperStateTrailer::blockLength (const void* state,
                                                             std::size_t stateSize) noexcept
{
    const auto* bytes = static_cast<const char*> (state);

    if (bytes == nullptr || stateSize < wrapperMarkerLength + wrapperSizeFieldBytes ||
        std::memcmp (bytes + stateSize - wrapperMarkerLength, wrapperMarker, wrapperMarkerLength) != 0)
        return stateSize;

    juce::uint64 privateSize = 0;
    std::memcpy (&privateSize, bytes + stateSize - wrapperMarkerLength - wrapperSizeFieldBytes,
                 wrapperSizeFieldBytes);
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    const auto trailer = wrapperMarkerLength + 2 * wrapperSizeFieldBytes;

    // Checking for the fixed part first keeps the subtraction from wrapping around.
    if (stateSize < trailer || privateSize > stateSize - trailer)
        return std::nullopt;

    return stateSize - static_cast<std::size_t> (privateSize) - trailer;
}
