#pragma once

#include "AudioFileLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** An input WAV or AIFF file opened for rendering. Its length is what the file really holds: a
    header that promises more (a recording cut short, a damaged size) gives the frames that are
    there and a note saying so, and the reader never sees a byte past the data it needs. */
class InputAudioFile
{
public:
    /** Mono and stereo: the pedal's layouts. */
    static constexpr juce::uint32 maxChannels = 2;

    /** Opens the audio in the stream, which holds the whole file; the error, if any, is one line
        that starts with the name given (e.g. "input file \"a.wav\""). */
    juce::Result open (std::unique_ptr<juce::InputStream> stream, const juce::String& name);

    /** The reader, once open succeeded; its length is the frames the file holds. */
    juce::AudioFormatReader& reader() const { return *formatReader; }

    /** Empty unless the header promised more frames than the file holds; then one line about it. */
    const juce::String& shortfall() const { return shortfallNote; }

private:
    juce::Result refuseEncoding (const AudioFileLayout& layout, const juce::String& name) const;
    void limitLengthToTheFile (const AudioFileLayout& layout, const juce::String& name);

    std::unique_ptr<juce::AudioFormatReader> formatReader;
    juce::String shortfallNote;
};
