#pragma once

#include "ArdourSandbox.h"
#include "PresetTable.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <string>
#include <vector>

/** Tests that run the built bundle in Ardour 7 headless: a sandboxed Ardour, one session in it
    with Halvane on a stereo track, and the file renderer for the sound Ardour's should equal. */
class ArdourSessionTest : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int inputFrames = 96000;

    void SetUp() override;

    /** Runs a script on the test's session; fails the test when Ardour did not finish it. */
    ArdourRun runOnSession (const std::string& script, const std::vector<std::string>& settings = {});

    /** Creates the session: NAME=VALUE settings as create-session.lua takes them. */
    void createSession (const std::vector<std::string>& settings);

    /** Lays the input on the pedal track and bounces it through Halvane. */
    juce::AudioBuffer<float> bounce (const juce::AudioBuffer<float>& input);

    /** The file renderer's output for the input with the given options. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const juce::StringArray& options);

    /** Each "value NAME NUMBER" line of a run, by name. */
    static std::map<std::string, double> reportedValues (const std::vector<std::string>& valueLines);

    /** Whether the values (by lower-case name, as reportedValues gives them) are the preset's:
        its five knobs, its mode as the lever's normalised position and the foot switch on. The
        text says what differs, naming each, or is empty when nothing does. */
    static std::string differencesFromPreset (const std::map<std::string, double>& values,
                                              const PresetTable::Entry& preset);

    /** Where two equally shaped buffers first differ, or an empty text when they are bit for bit
        the same. */
    static std::string firstDifference (const juce::AudioBuffer<float>& expected,
                                        const juce::AudioBuffer<float>& actual);

    /** Strummed chords, the input every test plays. */
    static juce::AudioBuffer<float> music();

    juce::File sessionFolder() const { return sandbox.workFolder().getChildFile (sessionName); }

    static constexpr const char* sessionName = "pedal";
    ArdourSandbox sandbox;
};
