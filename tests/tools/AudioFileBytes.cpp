#include "AudioFileBytes.h"

namespace
{
constexpr juce::uint32 sampleRate = 48000;

void appendLittle (juce::MemoryOutputStream& out, juce::uint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
}

void appendBig (juce::MemoryOutputStream& out, juce::uint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
}

void appendSamples (juce::MemoryOutputStream& out, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        out.writeByte (static_cast<char> ((i * 37 + 11) & 0xff));
}

size_t bytesPerFrame (const SampleEncoding& encoding)
{
    return static_cast<size_t> (encoding.channels * encoding.bits / 8);
}
} // namespace

juce::MemoryBlock AudioFileBytes::wav (int frames, SampleEncoding encoding, const juce::MemoryBlock& before,
                                       const juce::MemoryBlock& after)
{
    const auto frameBytes = bytesPerFrame (encoding);
    const auto dataBytes = frameBytes * static_cast<size_t> (frames);
    const size_t formatBytes = encoding.wavExtensible ? 40 : 16;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    appendLittle (
        out, 4 + 8 + formatBytes + before.getSize() + 8 + dataBytes + (dataBytes & 1) + after.getSize(), 4);
    out.write ("WAVEfmt ", 8);
    appendLittle (out, formatBytes, 4);
    appendLittle (out, encoding.wavExtensible ? 0xfffe : encoding.wavFormat, 2);
    appendLittle (out, static_cast<juce::uint64> (encoding.channels), 2);
    appendLittle (out, sampleRate, 4);
    appendLittle (out, sampleRate * frameBytes, 4);
    appendLittle (out, frameBytes, 2);
    appendLittle (out, static_cast<juce::uint64> (encoding.bits), 2);
    if (encoding.wavExtensible)
    {
        appendLittle (out, 22, 2);                                        // the extension's size
        appendLittle (out, static_cast<juce::uint64> (encoding.bits), 2); // valid bits
        appendLittle (out, encoding.channels == 1 ? 0x4 : 0x3, 4);        // centre, or left and right
        // The sub-format: the format's tag, then the rest of the GUID every such sub-format shares.
        appendLittle (out, encoding.wavFormat, 4);
        const juce::uint8 guidEnd[] = {0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
        out.write (guidEnd, sizeof (guidEnd));
    }
    out << before;
    out.write ("data", 4);
    appendLittle (out, dataBytes, 4);
    appendSamples (out, dataBytes + (dataBytes & 1));
    out << after;
    return out.getMemoryBlock();
}

juce::MemoryBlock AudioFileBytes::rf64 (int frames, juce::uint64 statedDataBytes)
{
    constexpr size_t frameBytes = 4; // stereo, 16 bits
    const auto dataBytes = frameBytes * static_cast<size_t> (frames);

    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    appendLittle (out, 0xffffffff, 4);
    out.write ("WAVEds64", 8);
    appendLittle (out, 28, 4);
    appendLittle (out, 4 + 36 + 24 + 8 + dataBytes, 8);
    appendLittle (out, statedDataBytes, 8);
    appendLittle (out, static_cast<juce::uint64> (frames), 8);
    appendLittle (out, 0, 4);
    out.write ("fmt ", 4);
    appendLittle (out, 16, 4);
    appendLittle (out, 1, 2);
    appendLittle (out, 2, 2);
    appendLittle (out, sampleRate, 4);
    appendLittle (out, sampleRate * frameBytes, 4);
    appendLittle (out, frameBytes, 2);
    appendLittle (out, 16, 2);
    out.write ("data", 4);
    appendLittle (out, 0xffffffff, 4);
    appendSamples (out, dataBytes);
    return out.getMemoryBlock();
}

juce::MemoryBlock AudioFileBytes::aiff (int frames, SampleEncoding encoding)
{
    const auto dataBytes = bytesPerFrame (encoding) * static_cast<size_t> (frames);
    const bool compressed = encoding.aiffCompression != nullptr;
    const size_t formatBytes = compressed ? 24 : 18; // AIFC adds the type and an empty name

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    appendBig (out, 4 + 8 + formatBytes + 16 + dataBytes + (dataBytes & 1), 4);
    out.write (compressed ? "AIFCCOMM" : "AIFFCOMM", 8);
    appendBig (out, formatBytes, 4);
    appendBig (out, static_cast<juce::uint64> (encoding.channels), 2);
    appendBig (out, static_cast<juce::uint64> (frames), 4);
    appendBig (out, static_cast<juce::uint64> (encoding.bits), 2);
    // 48000 as an 80-bit extended float: exponent 16383 + 15, mantissa 48000 shifted to the top.
    appendBig (out, 0x400e, 2);
    appendBig (out, juce::uint64 (sampleRate) << 48, 8);
    if (compressed)
    {
        out.write (encoding.aiffCompression, 4);
        appendBig (out, 0, 2);
    }
    out.write ("SSND", 4);
    appendBig (out, 8 + dataBytes, 4);
    appendBig (out, 0, 8);
    appendSamples (out, dataBytes + (dataBytes & 1));
    return out.getMemoryBlock();
}

juce::MemoryBlock AudioFileBytes::chunk (const char* id, juce::uint32 statedSize, size_t bodyBytes)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    appendLittle (out, statedSize, 4);
    appendSamples (out, bodyBytes);
    return out.getMemoryBlock();
}

void AudioFileBytes::putLittle32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char> ((value >> (8 * i)) & 0xff);
}

void AudioFileBytes::putBig32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char> ((value >> (8 * (3 - i))) & 0xff);
}

juce::MemoryBlock AudioFileBytes::cut (const juce::MemoryBlock& bytes, size_t keptBytes)
{
    return {bytes.getData(), std::min (keptBytes, bytes.getSize())};
}
