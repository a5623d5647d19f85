#include "ArdourSessionTest.h"

#include "ArdourSessionFile.h"
#include "AudioFiles.h"
#include "ChildProgram.h"

#include <cmath>
#include <cstring>

namespace
{
// A run takes about three seconds; half a minute means Ardour has stopped answering.
constexpr std::chrono::seconds ardourTimeout{30};
constexpr std::chrono::seconds renderTimeout{60};
constexpr int renderInputBits = 32;
const juce::String trackName = "Pedal";
constexpr double presetValueTolerance = 1.0e-6;
} // namespace

void ArdourSessionTest::SetUp()
{
    ASSERT_TRUE (sandbox.isReady())
        << "the sandbox's folders, the link to the bundle or Ardour's index of it failed";
}

ArdourRun ArdourSessionTest::runOnSession (const std::string& script,
                                           const std::vector<std::string>& settings)
{
    std::vector<std::string> arguments{sessionFolder().getFullPathName().toStdString(), sessionName};
    arguments.insert (arguments.end(), settings.begin(), settings.end());

    auto run = sandbox.runScript (script, arguments, ardourTimeout);
    if (!run.exitStatus.has_value())
        ADD_FAILURE() << script << " did not end within " << ardourTimeout.count()
                      << " s and was stopped; what it had said:\n"
                      << run.output;
    else
        EXPECT_TRUE (run.finished() && run.linesAfter ("error").empty()) << script << " failed:\n"
                                                                         << run.output;
    return run;
}

void ArdourSessionTest::createSession (const std::vector<std::string>& settings)
{
    const auto run = runOnSession ("create-session.lua", settings);
    ASSERT_FALSE (run.lines.empty());
    ASSERT_EQ (run.lines.back(), "created");
}

juce::AudioBuffer<float> ArdourSessionTest::bounce (const juce::AudioBuffer<float>& input)
{
    ArdourSessionFile session (sessionFolder(), sessionName);
    EXPECT_TRUE (session.isOpen());
    EXPECT_TRUE (session.placeAudio (trackName, input, sampleRate) && session.save());

    const auto run = runOnSession ("bounce.lua", {"frames=" + std::to_string (input.getNumSamples())});
    const auto files = run.linesAfter ("bounced");

    juce::AudioBuffer<float> output (static_cast<int> (files.size()), input.getNumSamples());
    output.clear();
    for (size_t channel = 0; channel < files.size(); ++channel)
    {
        const auto loaded = AudioFiles::read (juce::File (files[channel]));
        EXPECT_TRUE (loaded.has_value() && loaded->isFloat && loaded->samples.getNumChannels() == 1)
            << files[channel] << " is not a mono file of 32-bit float samples";
        if (loaded.has_value())
            output.copyFrom (static_cast<int> (channel), 0, loaded->samples, 0, 0,
                             std::min (loaded->samples.getNumSamples(), input.getNumSamples()));
    }
    return output;
}

juce::AudioBuffer<float> ArdourSessionTest::render (const juce::AudioBuffer<float>& input,
                                                    const juce::StringArray& options)
{
    const auto in = sandbox.workFolder().getChildFile ("render-input.wav");
    const auto out = sandbox.workFolder().getChildFile ("render-output.wav");
    EXPECT_TRUE (AudioFiles::writeWav (in, input, sampleRate, renderInputBits));

    std::vector<std::string> command{HALVANE_RENDER_PATH, in.getFullPathName().toStdString(),
                                     out.getFullPathName().toStdString()};
    for (const auto& option : options)
        command.push_back (option.toStdString());

    const auto result = ChildProgram::run (command, {}, renderTimeout);
    EXPECT_TRUE (result.has_value() && result->first == 0) << "halvane-render failed";

    const auto loaded = AudioFiles::read (out);
    EXPECT_TRUE (loaded.has_value());
    return loaded.has_value() ? loaded->samples : juce::AudioBuffer<float>();
}

std::map<std::string, double> ArdourSessionTest::reportedValues (const std::vector<std::string>& valueLines)
{
    std::map<std::string, double> values;
    for (const auto& line : valueLines)
    {
        const auto space = line.find (' ');
        if (space != std::string::npos)
            values[line.substr (0, space)] = std::stod (line.substr (space + 1));
    }
    return values;
}

std::string ArdourSessionTest::differencesFromPreset (const std::map<std::string, double>& values,
                                                      const PresetTable::Entry& preset)
{
    // The mode lever's normalised value: its three positions at 0, 1/2 and 1.
    const std::map<std::string, double> expected{{"field", preset.field}, {"current", preset.current},
                                                 {"flux", preset.flux},   {"induction", preset.induction},
                                                 {"mix", preset.mix},     {"mode", preset.mode / 2.0},
                                                 {"active", 1.0}};
    std::string differences;
    for (const auto& [name, value] : expected)
    {
        const auto found = values.find (name);
        if (found == values.end())
            differences += name + " missing; ";
        else if (std::abs (found->second - value) > presetValueTolerance)
            differences += name + " " + std::to_string (found->second) + " where " + preset.name + " has " +
                           std::to_string (value) + "; ";
    }
    return differences;
}

std::string ArdourSessionTest::firstDifference (const juce::AudioBuffer<float>& expected,
                                                const juce::AudioBuffer<float>& actual)
{
    if (expected.getNumChannels() != actual.getNumChannels() ||
        expected.getNumSamples() != actual.getNumSamples())
        return "the shapes differ: " + std::to_string (expected.getNumChannels()) + " x " +
               std::to_string (expected.getNumSamples()) + " against " +
               std::to_string (actual.getNumChannels()) + " x " + std::to_string (actual.getNumSamples());

    for (int frame = 0; frame < expected.getNumSamples(); ++frame)
        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        {
            const auto a = expected.getSample (channel, frame);
            const auto b = actual.getSample (channel, frame);
            if (std::memcmp (&a, &b, sizeof (float)) != 0)
                return "first at frame " + std::to_string (frame) + ", channel " + std::to_string (channel) +
                       ": " + std::to_string (a) + " expected, " + std::to_string (b) + " found";
        }

    return {};
}

juce::AudioBuffer<float> ArdourSessionTest::music()
{
    return AudioFiles::music (2, inputFrames, sampleRate);
}
