#include "EngineRun.h"
#include "GnuplotScript.h"
#include "Spectrum.h"

#include <array>
#include <cmath>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double traceSeconds = 10.0;
constexpr int traceStepFrames = 48; // one point per millisecond
constexpr float toneHz = 440.0f;
constexpr float toneLevel = 0.25f; // -12 dBFS, a guitar's level after a preamp
constexpr double settleSeconds = 3.0;
constexpr int spectrumFrames = 1 << 18; // 5.5 s: bins of 0.18 Hz resolve the sidebands
constexpr double highestPlottedHz = 20000.0;
constexpr float fullyWet = 1.0f;

const std::array<juce::String, 3> modeNames{"Coil", "Dynamo", "Generator"};

juce::StringArray voiceTitles (int mode)
{
    const auto& voicing = HalvaneDSP::modeVoicings[static_cast<size_t> (mode)];
    juce::StringArray titles;
    for (int voice = 0; voice < voicing.voiceCount; ++voice)
        titles.add ("voice " + juce::String (voice + 1) +
                    (voicing.pan[static_cast<size_t> (voice)] < 0.0f ? " (left)" : " (right)"));
    return titles;
}

void writeDelayData (int mode, const juce::File& file)
{
    const auto delays = EngineRun (mode, sampleRate).traceDelays (traceSeconds, traceStepFrames);
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();

    for (size_t step = 0; step < delays.front().size(); ++step)
    {
        out << juce::String (static_cast<double> ((step + 1) * traceStepFrames) / sampleRate, 4);
        for (const auto& voice : delays)
            out << " " << juce::String (voice[step], 4);
        out << "\n";
    }
}

std::vector<double> averagePower (const juce::AudioBuffer<float>& audio)
{
    auto left = Spectrum::power (audio.getReadPointer (0), audio.getNumSamples());
    const auto right = Spectrum::power (audio.getReadPointer (1), audio.getNumSamples());
    for (size_t k = 0; k < left.size(); ++k)
        left[k] = 0.5 * (left[k] + right[k]);
    return left;
}

juce::AudioBuffer<float> sineBlock (int frames)
{
    juce::AudioBuffer<float> tone (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto sample = static_cast<float> (
            toneLevel * std::sin (juce::MathConstants<double>::twoPi * toneHz * i / sampleRate));
        tone.setSample (0, i, sample);
        tone.setSample (1, i, sample);
    }
    return tone;
}

double decibelsReTone (double power)
{
    const double reference = static_cast<double> (toneLevel) * toneLevel;
    return 10.0 * std::log10 (std::max (power / reference, 1.0e-20));
}

void writeSpectrumData (int mode, const juce::File& file)
{
    const auto wet = averagePower (
        EngineRun (mode, sampleRate, fullyWet).renderSine (toneHz, toneLevel, settleSeconds, spectrumFrames));
    const auto dry = averagePower (sineBlock (spectrumFrames));

    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();

    for (int bin = 1; bin < static_cast<int> (wet.size()); ++bin)
    {
        const double hz = Spectrum::binHz (bin, spectrumFrames, sampleRate);
        if (hz > highestPlottedHz)
            break;
        out << juce::String (hz, 3) << " "
            << juce::String (decibelsReTone (wet[static_cast<size_t> (bin)]), 2) << " "
            << juce::String (decibelsReTone (dry[static_cast<size_t> (bin)]), 2) << "\n";
    }
}

void runGnuplot (const juce::File& script)
{
    juce::ChildProcess gnuplot;
    if (!gnuplot.start (juce::StringArray{"gnuplot", script.getFullPathName()}))
        juce::ConsoleApplication::fail ("halvane-plots: cannot start gnuplot (Debian package gnuplot-nox)");

    const auto messages = gnuplot.readAllProcessOutput();
    if (gnuplot.getExitCode() != 0)
        juce::ConsoleApplication::fail ("halvane-plots: gnuplot failed: " + messages.trim());
}

void plotMode (int mode, const juce::File& dataFolder, const juce::File& outputFolder)
{
    const auto name = modeNames[static_cast<size_t> (mode)];
    const auto stem = name.toLowerCase();
    const auto delayData = dataFolder.getChildFile (stem + "-delay.dat");
    const auto spectrumData = dataFolder.getChildFile (stem + "-spectrum.dat");
    const auto delayPng = outputFolder.getChildFile (stem + "-delay.png");
    const auto spectrumPng = outputFolder.getChildFile (stem + "-spectrum.png");

    writeDelayData (mode, delayData);
    writeSpectrumData (mode, spectrumData);

    const auto script = dataFolder.getChildFile (stem + ".gp");
    script.replaceWithText (GnuplotScript::delayPlot (name, delayData, delayPng, voiceTitles (mode)) +
                            GnuplotScript::spectrumPlot (name, spectrumData, spectrumPng, toneHz));
    runGnuplot (script);

    std::cout << delayPng.getFullPathName() << "\n" << spectrumPng.getFullPathName() << "\n";
}

int run (const juce::ArgumentList& arguments)
{
    if (arguments.size() != 1 || arguments.containsOption ("--help|-h"))
    {
        std::cout << "usage: halvane-plots OUTPUT_FOLDER\n"
                     "Draws, for every mode at the default knobs, the voices' delay times over 10 s and the\n"
                     "wet spectrum of a 440 Hz sine, as PNG files (needs gnuplot).\n";
        return arguments.size() == 1 ? 0 : 2;
    }

    const auto outputFolder = arguments[0].resolveAsFile();
    if (!outputFolder.createDirectory())
        juce::ConsoleApplication::fail ("halvane-plots: cannot create " + outputFolder.getFullPathName());

    const juce::TemporaryFile dataFolder;
    if (!dataFolder.getFile().createDirectory())
        juce::ConsoleApplication::fail ("halvane-plots: cannot create a scratch folder");

    for (int mode = 0; mode < HalvaneDSP::numModes; ++mode)
        plotMode (mode, dataFolder.getFile(), outputFolder);

    dataFolder.getFile().deleteRecursively();
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ArgumentList arguments (argc, argv);
    return juce::ConsoleApplication::invokeCatchingFailures ([&] { return run (arguments); });
}
