#include "DemoSong.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
constexpr int floatBits = 32;

/** The value of "--name value" or "--name=value", or the fallback when the option is absent. */
double numberOption (const juce::ArgumentList& arguments, const juce::String& option, double fallback,
                     double lowest, double highest)
{
    const int index = arguments.indexOfOption (option);
    if (index < 0)
        return fallback;

    const auto& argument = arguments[index];
    const auto text = argument.text.containsChar ('=')
                          ? argument.getLongOptionValue()
                          : (index + 1 < arguments.size() ? arguments[index + 1].text : "");
    const double value = text.getDoubleValue();
    if (text.isEmpty() || !text.containsOnly ("0123456789.") || value < lowest || value > highest)
        juce::ConsoleApplication::fail ("halvane-demo-input: " + option + " takes a number from " +
                                        juce::String (lowest) + " to " + juce::String (highest));
    return value;
}

/** Writes the buffer as a float WAV next to the target and moves it into place when complete. */
void writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (!stream->openedOk())
            juce::ConsoleApplication::fail ("halvane-demo-input: cannot write " + target.getFullPathName());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), floatBits, {}, 0));
        stream.release();

        if (writer == nullptr || !writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            juce::ConsoleApplication::fail ("halvane-demo-input: cannot write " + target.getFullPathName());
    }

    if (!temporary.overwriteTargetFileWithTemporary())
        juce::ConsoleApplication::fail ("halvane-demo-input: cannot replace " + target.getFullPathName());
}

int run (const juce::ArgumentList& arguments)
{
    if (arguments.size() < 1 || arguments[0].isOption() || arguments.containsOption ("--help|-h"))
    {
        std::cout << "usage: halvane-demo-input OUT.wav [--seconds S] [--rate HZ] [--mono]\n"
                     "Writes a strummed plucked-string chord progression (stereo, or with --mono both sides\n"
                     "mixed into one channel, as a 32-bit float WAV).\n";
        return arguments.containsOption ("--help|-h") ? 0 : 2;
    }

    const double seconds = numberOption (arguments, "--seconds", 12.0, 0.1, 600.0);
    const double sampleRate = numberOption (arguments, "--rate", 48000.0, 8000.0, 384000.0);
    const auto target = arguments[0].resolveAsFile();

    auto song = DemoSong::render (sampleRate, seconds);
    if (arguments.containsOption ("--mono"))
    {
        song.applyGain (0.5f);
        song.addFrom (0, 0, song, 1, 0, song.getNumSamples());
        song.setSize (1, song.getNumSamples(), true);
    }
    writeWav (target, song, sampleRate);
    std::cout << target.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ArgumentList arguments (argc, argv);
    return juce::ConsoleApplication::invokeCatchingFailures ([&] { return run (arguments); });
}
