#include "AudioFileLayout.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int chunkHeaderBytes = 8;
constexpr int wavFormatMinimumBytes = 16;
constexpr int wavExtensibleFormatBytes = 40;
constexpr int rf64SizesMinimumBytes = 28;
constexpr int aiffFormatMinimumBytes = 18;
constexpr int aiffCompressionEnd = 22;
constexpr int aiffSoundHeaderBytes = 8;
constexpr juce::uint32 wavFormatPcm = 1;
constexpr juce::uint32 wavFormatFloat = 3;
constexpr juce::uint32 wavFormatExtensible = 0xfffe;

/** A run of bytes read from the file at a known place, and whether the file held all of them. */
template <size_t size>
struct Bytes
{
    std::array<juce::uint8, size> data{};
    bool complete = false;

    juce::uint32 little16 (size_t at) const { return data[at] | (juce::uint32 (data[at + 1]) << 8); }
    juce::uint32 little32 (size_t at) const { return little16 (at) | (little16 (at + 2) << 16); }
    juce::uint64 little64 (size_t at) const
    {
        return little32 (at) | (juce::uint64 (little32 (at + 4)) << 32);
    }
    juce::uint32 big16 (size_t at) const { return (juce::uint32 (data[at]) << 8) | data[at + 1]; }
    juce::uint32 big32 (size_t at) const { return (big16 (at) << 16) | big16 (at + 2); }
    bool idIs (size_t at, const char* id) const { return std::equal (id, id + 4, data.begin() + at); }
    juce::String id (size_t at) const
    {
        juce::String text;
        for (size_t i = at; i < at + 4; ++i)
            text << (data[i] >= 32 && data[i] < 127 ? juce::String::charToString (data[i])
                                                    : juce::String ("?"));
        return text;
    }
};

template <size_t size>
Bytes<size> readAt (juce::InputStream& stream, juce::int64 position)
{
    Bytes<size> bytes;
    bytes.complete =
        stream.setPosition (position) && stream.read (bytes.data.data(), int (size)) == int (size);
    return bytes;
}

juce::String bits (juce::uint32 count)
{
    return juce::String (count) + "-bit";
}

void nameWavEncoding (juce::uint32 format, juce::uint32 bitsPerSample, AudioFileLayout& layout)
{
    const auto unsupported = [&] (const juce::String& name, const juce::String& convertTo)
    {
        layout.unsupportedEncoding = name + " WAV";
        layout.convertTo = convertTo;
    };

    // The framework's reader turns only 32-bit floats into samples; at any other depth it leaves
    // the buffer as it was, or takes integers for floats.
    if (format == wavFormatFloat && bitsPerSample != 32)
        unsupported (bits (bitsPerSample) + " float", "32-bit float");
    else if (format == wavFormatPcm && bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 &&
             bitsPerSample != 32 && bitsPerSample != 0)
        unsupported (bits (bitsPerSample) + " integer", "16-bit or 24-bit integer or 32-bit float");
    else if (format == 2)
        unsupported ("Microsoft ADPCM", "16-bit or 24-bit integer");
    else if (format == 6)
        unsupported ("A-law", "16-bit integer");
    else if (format == 7)
        unsupported (juce::CharPointer_UTF8 ("\xc2\xb5-law"), "16-bit integer");
    else if (format == 0x11)
        unsupported ("IMA ADPCM", "16-bit or 24-bit integer");
    else if (format == 0x50 || format == 0x55)
        unsupported ("MPEG-compressed", "16-bit or 24-bit integer");
}

void readWavFormat (juce::InputStream& stream, juce::int64 body, juce::uint32 length, AudioFileLayout& layout)
{
    const auto format = readAt<wavExtensibleFormatBytes> (stream, body);
    auto tag = format.little16 (0);
    const auto bitsPerSample = format.little16 (14);
    // The extensible header names the encoding in its sub-format's first two bytes.
    if (tag == wavFormatExtensible && length >= wavExtensibleFormatBytes)
        tag = format.little16 (24);
    nameWavEncoding (tag, bitsPerSample, layout);
    layout.channels = format.little16 (2);
}

AudioFileLayout scanWav (juce::InputStream& stream, juce::int64 fileSize, bool isRf64)
{
    AudioFileLayout layout;
    layout.container = AudioFileLayout::Container::wav;

    const auto riff = readAt<12> (stream, 0);
    juce::int64 end = chunkHeaderBytes + juce::int64 (riff.little32 (4));
    juce::int64 position = 12;
    juce::uint64 rf64DataBytes = 0;

    if (isRf64)
    {
        const auto sizes = readAt<chunkHeaderBytes + rf64SizesMinimumBytes> (stream, position);
        if (!sizes.complete || !sizes.idIs (0, "ds64") || sizes.little32 (4) < rf64SizesMinimumBytes)
        {
            layout.damage = "its RF64 size chunk is missing or cut short";
            return layout;
        }
        const auto riffBytes = sizes.little64 (8);
        end = riffBytes >= juce::uint64 (fileSize) ? fileSize : chunkHeaderBytes + juce::int64 (riffBytes);
        rf64DataBytes = sizes.little64 (16);
        position += chunkHeaderBytes + sizes.little32 (4) + (sizes.little32 (4) & 1);
        layout.sizesEnd = 12 + chunkHeaderBytes + juce::int64 (sizes.little32 (4));
        if (layout.sizesEnd > fileSize)
        {
            layout.damage = "its RF64 size chunk is cut short";
            return layout;
        }
    }

    // The framework's reader stops at the RIFF chunk's stated end too.
    end = std::min (end, fileSize);

    while (position + chunkHeaderBytes <= end && (layout.formatEnd < 0 || layout.dataStart < 0))
    {
        const auto header = readAt<chunkHeaderBytes> (stream, position);
        const auto length = header.little32 (4);
        const auto body = position + chunkHeaderBytes;
        const auto bodyEnd = body + juce::int64 (length);

        if (header.idIs (0, "data"))
        {
            layout.dataHeaderStart = position;
            layout.dataStart = body;
            // RF64 keeps the real size in its size chunk, as the framework's reader takes it.
            layout.dataBytesPromised = isRf64 ? rf64DataBytes : juce::uint64 (length);
            layout.dataBytesPresent = juce::int64 (
                std::min<juce::uint64> (layout.dataBytesPromised, juce::uint64 (fileSize - body)));
            if (juce::uint64 (fileSize - body) <= layout.dataBytesPromised)
                break; // the file ends inside the samples
            position =
                body + juce::int64 (layout.dataBytesPromised) + juce::int64 (layout.dataBytesPromised & 1);
            continue;
        }

        if (bodyEnd > fileSize)
        {
            layout.damage = "its \"" + header.id (0) + "\" chunk promises " + juce::String (length) +
                            " bytes where the file holds " + juce::String (fileSize - body);
            return layout;
        }

        if (header.idIs (0, "fmt "))
        {
            if (length < wavFormatMinimumBytes)
            {
                layout.damage = "its format chunk is too short";
                return layout;
            }
            readWavFormat (stream, body, length, layout);
            layout.formatStart = position;
            layout.formatEnd = bodyEnd;
        }

        position = bodyEnd + (length & 1);
    }

    return layout;
}

void nameAiffEncoding (const Bytes<aiffCompressionEnd>& format, juce::uint32 length, AudioFileLayout& layout)
{
    const auto bitsPerSample = format.big16 (6);
    const auto unsupported = [&] (const juce::String& name, const juce::String& convertTo)
    {
        layout.unsupportedEncoding = name + " AIFF";
        layout.convertTo = convertTo;
    };

    const bool compressed = length >= aiffCompressionEnd;
    const auto is = [&] (const char* lower, const char* upper)
    { return compressed && (format.idIs (18, lower) || format.idIs (18, upper)); };

    if (is ("fl64", "FL64"))
        unsupported ("64-bit float", "32-bit float");
    else if (is ("fl32", "FL32") && bitsPerSample != 32)
        unsupported (bits (bitsPerSample) + " float", "32-bit float");
    else if (is ("ulaw", "ULAW"))
        unsupported (juce::CharPointer_UTF8 ("\xc2\xb5-law"), "16-bit integer");
    else if (is ("alaw", "ALAW"))
        unsupported ("A-law", "16-bit integer");
    else if (is ("ima4", "IMA4"))
        unsupported ("IMA ADPCM", "16-bit or 24-bit integer");
    else if (!is ("fl32", "FL32") && bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 &&
             bitsPerSample != 32 && bitsPerSample != 0)
        unsupported (bits (bitsPerSample) + " integer", "16-bit or 24-bit integer or 32-bit float");
}

AudioFileLayout scanAiff (juce::InputStream& stream, juce::int64 fileSize)
{
    AudioFileLayout layout;
    layout.container = AudioFileLayout::Container::aiff;

    const auto form = readAt<12> (stream, 0);
    const auto end = std::min (chunkHeaderBytes + juce::int64 (form.big32 (4)), fileSize);
    juce::int64 position = 12;

    while (position + chunkHeaderBytes <= end && (layout.formatEnd < 0 || layout.dataStart < 0))
    {
        const auto header = readAt<chunkHeaderBytes> (stream, position);
        const auto length = header.big32 (4);
        const auto body = position + chunkHeaderBytes;
        const auto bodyEnd = body + juce::int64 (length);

        if (header.idIs (0, "SSND"))
        {
            const auto sound = readAt<aiffSoundHeaderBytes> (stream, body);
            const auto offset = sound.big32 (0);
            if (!sound.complete || length < aiffSoundHeaderBytes || offset > length - aiffSoundHeaderBytes)
            {
                layout.damage = "its sound chunk is cut short or points past its own end";
                return layout;
            }
            layout.dataHeaderStart = position;
            layout.dataStart = body + aiffSoundHeaderBytes + juce::int64 (offset);
            layout.dataBytesPromised = length - aiffSoundHeaderBytes - offset;
            layout.dataBytesPresent = std::max<juce::int64> (
                0, std::min (juce::int64 (layout.dataBytesPromised), fileSize - layout.dataStart));
            if (bodyEnd >= fileSize)
                break; // the file ends inside the samples
        }
        else if (bodyEnd > fileSize)
        {
            layout.damage = "its \"" + header.id (0) + "\" chunk promises " + juce::String (length) +
                            " bytes where the file holds " + juce::String (fileSize - body);
            return layout;
        }
        else if (header.idIs (0, "COMM"))
        {
            if (length < aiffFormatMinimumBytes)
            {
                layout.damage = "its format chunk is too short";
                return layout;
            }
            const auto format = readAt<aiffCompressionEnd> (stream, body);
            layout.channels = format.big16 (0);
            layout.framesPromised = format.big32 (2);
            nameAiffEncoding (format, length, layout);
            layout.formatStart = position;
            layout.formatEnd = bodyEnd;
        }

        position = bodyEnd + (length & 1);
    }

    return layout;
}
} // namespace

juce::MemoryBlock AudioFileLayout::readerHeader (juce::InputStream& stream) const
{
    juce::MemoryOutputStream header;
    const auto copy = [&] (juce::int64 from, juce::int64 to)
    {
        if (from >= 0 && to > from && stream.setPosition (from))
            header.writeFromInputStream (stream, to - from);
        // Chunks start on even bytes; the reader skips the pad byte after an odd one.
        if ((header.getDataSize() & 1) != 0)
            header.writeByte (0);
    };

    const bool isAiff = container == Container::aiff;
    copy (0, 12);
    copy (12, sizesEnd);
    copy (formatStart, formatEnd);
    const auto dataHeaderBytes = isAiff ? chunkHeaderBytes + aiffSoundHeaderBytes : chunkHeaderBytes;
    const auto dataSizeAt = header.getDataSize() + 4;
    const auto soundOffsetAt = header.getDataSize() + chunkHeaderBytes;
    if (dataHeaderStart >= 0)
        copy (dataHeaderStart, dataHeaderStart + dataHeaderBytes);

    auto bytes = header.getMemoryBlock();
    const auto put = [&] (size_t at, juce::uint64 value, int count, bool bigEndian)
    {
        for (int i = 0; i < count && at + size_t (count) <= bytes.getSize(); ++i)
            bytes[at + size_t (i)] = char ((value >> (8 * (bigEndian ? count - 1 - i : i))) & 0xff);
    };

    // The samples follow the header at once, so AIFF's offset to them is 0. The data chunk's size
    // is that of the samples present, so that the reader looks for no chunk among them, and the
    // container's covers what the reader is given. What the header promised stays in the layout.
    const auto present = juce::uint64 (std::max<juce::int64> (0, dataBytesPresent));
    if (dataHeaderStart >= 0)
    {
        if (isAiff)
        {
            put (dataSizeAt, std::min<juce::uint64> (aiffSoundHeaderBytes + present, 0xffffffff), 4, true);
            put (soundOffsetAt, 0, 4, true);
        }
        else if (sizesEnd >= 0)
        {
            put (28, present, 8, false); // RF64 keeps the data's size in its size chunk
            put (dataSizeAt, 0xffffffff, 4, false);
        }
        else
        {
            put (dataSizeAt, std::min<juce::uint64> (present, 0xffffffff), 4, false);
        }
    }

    const auto total = juce::uint64 (bytes.getSize()) + present - chunkHeaderBytes;
    if (isAiff)
        put (4, std::min<juce::uint64> (total, 0x7fffffff), 4, true);
    else if (sizesEnd >= 0)
        put (20, total, 8, false);
    else
        put (4, std::min<juce::uint64> (total, 0xffffffff), 4, false);
    return bytes;
}

AudioFileLayout AudioFileLayout::scan (juce::InputStream& stream)
{
    const auto fileSize = stream.getTotalLength();
    const auto start = readAt<12> (stream, 0);
    if (!start.complete || fileSize < 0)
        return {};

    if ((start.idIs (0, "RIFF") || start.idIs (0, "RF64")) && start.idIs (8, "WAVE"))
        return scanWav (stream, fileSize, start.idIs (0, "RF64"));

    if (start.idIs (0, "FORM") && (start.idIs (8, "AIFF") || start.idIs (8, "AIFC")))
        return scanAiff (stream, fileSize);

    return {};
}
