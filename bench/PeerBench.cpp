// Halvane's processor in each mode against Calf's Multi Chorus: the same strummed-chord audio,
// the same block size, and only the processing calls timed, by the CPU time of this thread.

#include "DemoSong.h"
#include "PeerChorus.h"

#include "processor/PedalPluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 512;
constexpr int peerVoices = 6;

struct Settings
{
    double seconds = 60.0;
    int repetitions = 5;
};

std::int64_t threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t> (now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

/** One processor under test: a run over the whole input returns the CPU nanoseconds spent in its
    processing calls. */
struct Contender
{
    std::string name;
    std::function<std::int64_t (const juce::AudioBuffer<float>&)> run;
};

std::unique_ptr<juce::AudioProcessor> makeHalvane (int mode)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto& parameters = dynamic_cast<PedalPluginProcessor&> (*processor).apvts;

    // Every voice sounding (Induction full) and only the wet signal, to match the peer's setting.
    const std::pair<const char*, float> values[] = {
        {"mix", 1.0f}, {"induction", 1.0f}, {"mode", static_cast<float> (mode)}};
    for (const auto& [id, value] : values)
    {
        auto* parameter = parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    processor->setRateAndBufferSizeDetails (sampleRate, blockFrames);
    return processor;
}

Contender halvaneContender (int mode, const juce::String& modeName)
{
    auto processor = std::shared_ptr<juce::AudioProcessor> (makeHalvane (mode));

    return {"Halvane " + modeName.toStdString(), [processor] (const juce::AudioBuffer<float>& music)
            {
                juce::AudioBuffer<float> block (2, blockFrames);
                juce::MidiBuffer midi;
                std::int64_t spent = 0;
                processor->prepareToPlay (sampleRate, blockFrames);

                for (int start = 0; start + blockFrames <= music.getNumSamples(); start += blockFrames)
                {
                    for (int channel = 0; channel < 2; ++channel)
                        block.copyFrom (channel, 0, music, channel, start, blockFrames);

                    const auto before = threadCpuNanoseconds();
                    processor->processBlock (block, midi);
                    spent += threadCpuNanoseconds() - before;
                }

                processor->releaseResources();
                return spent;
            }};
}

Contender peerContender()
{
    auto peer = std::make_shared<PeerChorus> (sampleRate, blockFrames);
    peer->setControl ("voices", static_cast<float> (peerVoices));
    peer->setControl ("amount", 1.0f); // wet level
    peer->setControl ("dry", 0.0f);

    return {"Calf Multi Chorus (6 voices, wet only)", [peer] (const juce::AudioBuffer<float>& music)
            {
                juce::AudioBuffer<float> out (2, blockFrames);
                std::int64_t spent = 0;
                double energy = 0.0;
                peer->activate();

                for (int start = 0; start + blockFrames <= music.getNumSamples(); start += blockFrames)
                {
                    peer->connectAudio (music.getReadPointer (0, start), music.getReadPointer (1, start),
                                        out.getWritePointer (0), out.getWritePointer (1));

                    const auto before = threadCpuNanoseconds();
                    peer->run (blockFrames);
                    spent += threadCpuNanoseconds() - before;

                    energy += out.getRMSLevel (0, 0, blockFrames);
                }

                peer->deactivate();
                if (!(energy > 0.0))
                    throw std::runtime_error (
                        "the peer chorus produced silence; its ports are not set up right");
                return spent;
            }};
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void printTable (const std::vector<Contender>& contenders, const std::vector<double>& nsPerFrame,
                 const Settings& settings)
{
    const double peerNs = nsPerFrame.back();
    std::cout << "Same " << settings.seconds << " s of stereo 48 kHz strummed chords, " << blockFrames
              << "-frame blocks, thread CPU time of the processing calls, median of " << settings.repetitions
              << " runs.\n\n"
              << "| Processor | ns per stereo frame | Halvane / peer |\n"
              << "|---|---:|---:|\n";

    for (size_t i = 0; i < contenders.size(); ++i)
    {
        std::cout << "| " << contenders[i].name << " | " << std::fixed << std::setprecision (1)
                  << nsPerFrame[i] << " | ";
        if (i + 1 < contenders.size())
            std::cout << std::setprecision (2) << nsPerFrame[i] / peerNs << " |\n";
        else
            std::cout << "1.00 (reference) |\n";
    }
}

/** The text after "--name" or "--name=", or empty when the option is absent. */
juce::String optionText (const juce::ArgumentList& arguments, const juce::String& option)
{
    const int index = arguments.indexOfOption (option);
    if (index < 0)
        return {};
    if (arguments[index].text.containsChar ('='))
        return arguments[index].getLongOptionValue();
    return index + 1 < arguments.size() ? arguments[index + 1].text : juce::String();
}

Settings parseSettings (int argc, char* argv[])
{
    const juce::ArgumentList arguments (argc, argv);
    Settings settings;
    if (const auto seconds = optionText (arguments, "--seconds"); seconds.isNotEmpty())
        settings.seconds = std::max (1.0, seconds.getDoubleValue());
    if (const auto repetitions = optionText (arguments, "--repetitions"); repetitions.isNotEmpty())
        settings.repetitions = std::max (1, repetitions.getIntValue());
    return settings;
}

int run (const Settings& settings)
{
    const auto music = DemoSong::render (sampleRate, settings.seconds);
    const juce::StringArray modeNames{"Coil", "Dynamo", "Generator"};

    std::vector<Contender> contenders;
    for (int mode = 0; mode < modeNames.size(); ++mode)
        contenders.push_back (halvaneContender (mode, modeNames[mode]));
    contenders.push_back (peerContender()); // last: the reference for the ratios

    const double frames =
        std::floor (music.getNumSamples() / static_cast<double> (blockFrames)) * blockFrames;
    std::vector<std::vector<double>> samples (contenders.size());

    // Rounds take every contender in turn, so that a busy moment of the machine spreads over all.
    for (int round = 0; round < settings.repetitions; ++round)
        for (size_t i = 0; i < contenders.size(); ++i)
            samples[i].push_back (static_cast<double> (contenders[i].run (music)) / frames);

    std::vector<double> nsPerFrame;
    for (const auto& s : samples)
        nsPerFrame.push_back (median (s));

    printTable (contenders, nsPerFrame, settings);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter state runs timers, which need a message manager.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    try
    {
        return run (parseSettings (argc, argv));
    }
    catch (const std::exception& error)
    {
        std::cerr << "peer_bench: " << error.what() << "\n";
        return 1;
    }
}
