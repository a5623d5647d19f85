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

    /** Where the chunks a reader needs lie; -1 when missing. RF64's size chunk starts at 12. */
    juce::int64 sizesEnd = -1;
    juce::int64 formatStart = -1, formatEnd = -1; // the format chunk's header and its body's end
    juce::int64 dataHeaderStart = -1;             // the data chunk's header
    juce::int64 dataStart = -1;                   // the first sample byte

    /** The sample bytes the data chunk's header promises, and those the file holds of them. */
    juce::uint64 dataBytesPromised = 0;
    juce::int64 dataBytesPresent = 0;

    /** AIFF's frame count from its format chunk; WAV states none. */
    std::optional<juce::uint64> framesPromised;

    /** A header for the framework's reader, read from the stream: the container's first bytes,
        RF64's size chunk, the format chunk and the data chunk's own header, nothing more, so that
        no metadata chunk (whose sizes the reader would take on trust) is parsed. The container's
        size is that of this header and the samples present; the samples follow it at once. */
    juce::MemoryBlock readerHeader (juce::InputStream& stream) const;

    /** Walks the chunks of the whole stream, from its start. */
    static AudioFileLayout scan (juce::InputStream& stream);
};
