#pragma once

#include <cstddef>
#include <optional>

/** The framework's VST3 wrapper saves the processor's state block followed by data of its own:
    a zero size field, that data, its size and the marker "JUCEPrivateData". A component state
    read from a .vstpreset file therefore carries it, and whoever hands such a state to the
    processor takes it off first, as the wrapper does. */
class WrapperStateTrailer
{
public:
    /** The length of the processor's block at the front of the state: the whole state when it
        ends without the marker, nothing when the trailer's size does not fit inside it. */
    static std::optional<std::size_t> blockLength (const void* state, std::size_t stateSize) noexcept;
};
