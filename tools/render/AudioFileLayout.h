#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Where a WAV or AIFF file's samples lie and how they are encoded, found by walking its chunks
    with every size checked against the bytes the file really holds. The audio readers of the
    framework take the header's sizes on trust: this says how far they may go. */
struct AudioFileLayout
{
    enum class Container
    {
        none,
        wav,
        aiff
    };

    Container container = Container::none;

    /** Set when the header's sizes cannot be taken at all: why, in a few words. */
    juce::String damage;

    /** Set for a valid encoding the renderer does not read, e.g. "64-bit float WAV", with the
        encoding to convert it to. */
    juce::String unsupportedEncoding;
    juce::String convertTo;

    /** The channel count the format chunk states; 0 without one. */
    juce::uint32 channels = 0;

    /** The first byte past the format chunk and the first sample byte; -1 when missing. */
    juce::int64 formatEnd = -1;
    juce::int64 dataStart = -1;

    /** The sample bytes the data chunk's header promises, and those the file holds of them. */
    juce::uint64 dataBytesPromised = 0;
    juce::int64 dataBytesPresent = 0;

    /** AIFF's frame count from its format chunk; WAV states none. */
    std::optional<juce::uint64> framesPromised;

    /** The bytes a reader needs: through the format and the data chunks, within the file. */
    juce::int64 usedLength() const;

    /** Walks the chunks of the whole stream, from its start. */
    static AudioFileLayout scan (juce::InputStream& stream);
};
