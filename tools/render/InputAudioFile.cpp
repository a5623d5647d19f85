#include "InputAudioFile.h"

#include "HeaderAndSamplesStream.h"

#include <algorithm>
#include <limits>

juce::Result InputAudioFile::open (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    formatReader.reset();
    shortfallNote.clear();

    const auto layout = AudioFileLayout::scan (*stream);
    const auto notReadable = juce::Result::fail (name + " is not a WAV or AIFF file it can read");

    if (layout.container == AudioFileLayout::Container::none)
        return notReadable;
    if (layout.damage.isNotEmpty())
        return juce::Result::fail (name + " has a damaged header: " + layout.damage);
    if (layout.unsupportedEncoding.isNotEmpty())
        return refuseEncoding (layout, name);
    // Refused before the framework's reader sees them: it names each of hundreds of channels with
    // a speaker type past the end of its list.
    if (layout.channels > maxChannels)
        return juce::Result::fail (name + " has " + juce::String (layout.channels) +
                                   " channels; only mono and stereo are supported");

    // The reader is given a header of the chunks it needs and the samples the file holds, so that
    // no metadata chunk is parsed (their sizes go unchecked, some make it allocate what they state
    // or loop over what they count) and no sample past the file's end is read.
    auto header = layout.readerHeader (*stream);
    auto* visible = new HeaderAndSamplesStream (std::move (header), std::move (stream), layout.dataStart,
                                                layout.dataStart < 0 ? 0 : layout.dataBytesPresent);
    std::unique_ptr<juce::AudioFormat> format;
    if (layout.container == AudioFileLayout::Container::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    formatReader.reset (format->createReaderFor (visible, true));
    if (formatReader == nullptr)
        return notReadable;

    limitLengthToTheFile (layout, name);
    return juce::Result::ok();
}

juce::Result InputAudioFile::refuseEncoding (const AudioFileLayout& layout, const juce::String& name) const
{
    return juce::Result::fail (name + ": " + layout.unsupportedEncoding +
                               " is not supported; convert it to " + layout.convertTo);
}

void InputAudioFile::limitLengthToTheFile (const AudioFileLayout& layout, const juce::String& name)
{
    auto& reader = *formatReader;
    const auto bytesPerFrame = juce::int64 (reader.numChannels) * juce::int64 (reader.bitsPerSample) / 8;
    const auto framesPresent = bytesPerFrame > 0 ? layout.dataBytesPresent / bytesPerFrame : 0;

    // AIFF states its frame count; WAV's is the data chunk's size over the frame size, as the
    // framework's reader works it out from the file's own header.
    constexpr auto mostFrames = std::numeric_limits<juce::int64>::max();
    juce::int64 framesPromised = 0;
    if (layout.framesPromised.has_value())
        framesPromised = juce::int64 (*layout.framesPromised);
    else if (bytesPerFrame > 0)
        framesPromised = juce::int64 (std::min<juce::uint64> (
            layout.dataBytesPromised / juce::uint64 (bytesPerFrame), juce::uint64 (mostFrames)));

    reader.lengthInSamples = std::min (framesPromised, framesPresent);

    if (framesPresent < framesPromised)
        shortfallNote = name + " is cut short: its header promises " + juce::String (framesPromised) +
                        " frames, the file holds " + juce::String (framesPresent) + "; rendering those";
}
