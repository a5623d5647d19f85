#include "AudioFiles.h"

#include "support/BitIdentical.h"

#include "DemoSong.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

bool AudioFiles::writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                           int bitsPerSample)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

std::optional<LoadedAudio> AudioFiles::read (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return std::nullopt;

    LoadedAudio loaded;
    loaded.sampleRate = reader->sampleRate;
    loaded.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    loaded.isFloat = reader->usesFloatingPointData;
    loaded.samples.setSize (static_cast<int> (reader->numChannels),
                            static_cast<int> (reader->lengthInSamples));
    reader->read (&loaded.samples, 0, loaded.samples.getNumSamples(), 0, true, true);
    return loaded;
}

juce::AudioBuffer<float> AudioFiles::music (int channels, int frames, double sampleRate)
{
    const auto stereo = DemoSong::render (sampleRate, frames / sampleRate + 0.01);
    juce::AudioBuffer<float> result (channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        result.copyFrom (channel, 0, stereo, channel % 2, 0, frames);
    return result;
}

bool AudioFiles::identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return bitIdentical (a, b);
}
