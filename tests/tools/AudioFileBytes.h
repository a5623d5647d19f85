#pragma once

#include <juce_core/juce_core.h>

/** How the samples of a test file are stored. */
struct SampleEncoding
{
    int channels = 2;
    int bits = 16;
    juce::uint32 wavFormat = 1;            // 1 integer, 3 float, 6 A-law ...
    const char* aiffCompression = nullptr; // AIFC's four-letter type; plain AIFF without one
    bool wavExtensible = false;            // WAV's extensible header, the format in its sub-format
};

/** Small WAV and AIFF files built byte by byte, so that tests can damage a header where they
    mean to. Samples are a counting pattern; the sample rate is 48 kHz. */
class AudioFileBytes
{
public:
    /** RIFF, "fmt ", then any chunks given, then "data" and any trailing chunks. The offsets
        below are those of the plain 16-byte format chunk. */
    static juce::MemoryBlock wav (int frames, SampleEncoding encoding = {},
                                  const juce::MemoryBlock& before = {}, const juce::MemoryBlock& after = {});

    /** RF64 with its size chunk, whose data size is the one given (the frames written are real). */
    static juce::MemoryBlock rf64 (int frames, juce::uint64 statedDataBytes);

    /** FORM AIFF (or AIFC with a compression type), "COMM", then "SSND". */
    static juce::MemoryBlock aiff (int frames, SampleEncoding encoding = {});

    /** A chunk with the given identifier, stated size and body bytes (fewer when the size lies). */
    static juce::MemoryBlock chunk (const char* id, juce::uint32 statedSize, size_t bodyBytes);

    static constexpr size_t wavRiffSizeAt = 4;
    static constexpr size_t wavFormatSizeAt = 16;
    static constexpr size_t wavDataSizeAt = 40; // without chunks before the data
    static constexpr size_t wavDataStart = 44;
    static constexpr size_t aiffFrameCountAt = 22;
    static constexpr size_t aiffSoundSizeAt = 42; // plain AIFF
    static constexpr size_t aiffSoundOffsetAt = 46;
    static constexpr size_t aiffSoundStart = 54;

    static void putLittle32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 value);
    static void putBig32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 value);

    /** The first bytes only, as a file cut short keeps them. */
    static juce::MemoryBlock cut (const juce::MemoryBlock& bytes, size_t keptBytes);
};
