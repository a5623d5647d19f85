// halvane-render run as a user runs it: files in, a file out, one line on failure.

#include "RenderCommand.h"
#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// ---------------------------------------------------------------------------------------------
// Renders that succeed keep the input's rate, channels and length and write float WAV.

struct FormatCase
{
    const char* name;
    int channels;
    double rate;
    int bits;
    int frames;
    std::vector<const char*> options;
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderFormats : public RenderCommand, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P (RenderFormats, KeepsRateChannelsAndLengthAsFloatWav)
{
    const auto& c = GetParam();
    const auto input = makeInput ("in.wav", c.channels, c.rate, c.bits, c.frames);
    const auto output = file ("out.wav");

    juce::StringArray arguments{input.getFullPathName(), output.getFullPathName()};
    for (const auto* option : c.options)
        arguments.add (option);

    const auto outcome = render (arguments);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.messages;

    const auto rendered = AudioFiles::read (output);
    ASSERT_TRUE (rendered.has_value());
    EXPECT_EQ (rendered->sampleRate, c.rate);
    EXPECT_EQ (rendered->samples.getNumChannels(), c.channels);
    EXPECT_EQ (rendered->samples.getNumSamples(), c.frames);
    EXPECT_EQ (rendered->bitsPerSample, 32);
    EXPECT_TRUE (rendered->isFloat);

    const auto original = AudioFiles::read (input);
    EXPECT_FALSE (AudioFiles::identical (rendered->samples, original->samples)) << "nothing was processed";
    for (int channel = 0; channel < c.channels; ++channel)
        for (int i = 0; i < c.frames; ++i)
            ASSERT_TRUE (std::isfinite (rendered->samples.getSample (channel, i)));
}

INSTANTIATE_TEST_SUITE_P (
    Files, RenderFormats,
    ::testing::Values (FormatCase{"Mono44k16bit", 1, 44100.0, 16, 30000, {}},
                       FormatCase{"Stereo48k24bit", 2, 48000.0, 24, 30001, {"--mode", "generator"}},
                       FormatCase{
                           "Stereo96kFloat", 2, 96000.0, 32, 40000, {"--mode=dynamo", "--block", "64"}},
                       FormatCase{"Mono22k",
                                  1,
                                  22050.0,
                                  16,
                                  9000,
                                  {"--field", "1", "--current", "0", "--flux", "0.9", "--induction", "0.2"}}),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Settings that leave the pedal's output equal to its input, sample for sample.

struct IdentityCase
{
    const char* name;
    std::vector<const char*> options;
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const IdentityCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderIdentity : public RenderCommand, public ::testing::WithParamInterface<IdentityCase>
{
};

TEST_P (RenderIdentity, ReturnsTheInputExactly)
{
    const auto input = makeInput ("in.wav", 2, 48000.0, 32, 20000);
    const auto output = file ("out.wav");

    juce::StringArray arguments{input.getFullPathName(), output.getFullPathName()};
    for (const auto* option : GetParam().options)
        arguments.add (option);

    const auto outcome = render (arguments);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.messages;
    EXPECT_TRUE (
        AudioFiles::identical (AudioFiles::read (output)->samples, AudioFiles::read (input)->samples));
}

INSTANTIATE_TEST_SUITE_P (Settings, RenderIdentity,
                          ::testing::Values (IdentityCase{"Bypass", {"--bypass"}},
                                             IdentityCase{"BypassOverridesWetSettings",
                                                          {"--mix", "1", "--mode", "generator", "--bypass"}},
                                             IdentityCase{"MixAtZero", {"--mix", "0", "--mode", "dynamo"}}),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (RenderCommand, BlockSizeDoesNotChangeTheSound)
{
    const auto input = makeInput ("in.wav", 2, 44100.0, 32, 10007);
    const auto large = file ("large.wav");
    const auto small = file ("small.wav");

    ASSERT_EQ (render ({input.getFullPathName(), large.getFullPathName(), "--mode", "generator"}).exitCode,
               0);
    ASSERT_EQ (
        render ({input.getFullPathName(), small.getFullPathName(), "--mode", "generator", "--block", "37"})
            .exitCode,
        0);

    EXPECT_TRUE (
        AudioFiles::identical (AudioFiles::read (large)->samples, AudioFiles::read (small)->samples));
}

TEST_F (RenderCommand, ReplacesAnExistingOutputOnlyWhenItSucceeds)
{
    const auto input = makeInput ("in.wav", 1, 44100.0, 16, 5000);
    const auto output = file ("out.wav");
    ASSERT_TRUE (output.replaceWithText ("an earlier render"));

    EXPECT_NE (render ({input.getFullPathName(), output.getFullPathName(), "--mode", "fuzz"}).exitCode, 0);
    EXPECT_EQ (output.loadFileAsString(), "an earlier render");

    ASSERT_EQ (render ({input.getFullPathName(), output.getFullPathName()}).exitCode, 0);
    EXPECT_TRUE (AudioFiles::read (output).has_value());
    EXPECT_EQ (folder.getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               2);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0)
        << "a scratch file was left";
}

TEST_F (RenderCommand, ShowsProgressForLongFilesOnATerminal)
{
    const auto input = makeInput ("long.wav", 1, 8000.0, 16, 8000 * 12);
    const auto output = file ("out.wav");
    const auto command = juce::String (HALVANE_RENDER_PATH).quoted() + " " +
                         input.getFullPathName().quoted() + " " + output.getFullPathName().quoted();

    // script gives the renderer a terminal; a plain pipe must stay free of the bar.
    juce::ChildProcess onTerminal;
    ASSERT_TRUE (onTerminal.start (juce::StringArray{"script", "-qec", command, "/dev/null"}));
    EXPECT_TRUE (onTerminal.readAllProcessOutput().contains ("] 100 %"));

    const auto onPipe = render ({input.getFullPathName(), output.getFullPathName()});
    EXPECT_EQ (onPipe.exitCode, 0);
    EXPECT_FALSE (onPipe.messages.contains ("%"));
}

// ---------------------------------------------------------------------------------------------
// Bad input: a clear one-line error, a non-zero exit and no output file.

struct ErrorCase
{
    const char* name;
    std::vector<const char*>
        arguments; // IN, OUT, TEXT, QUAD, FOLDER, NOWHERE, TIMELINE stand for the fixture's paths
    const char* expected;
    const char* timeline = ""; // the text of TIMELINE
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderErrors : public RenderCommand, public ::testing::WithParamInterface<ErrorCase>
{
protected:
    juce::String resolve (const juce::String& argument) const
    {
        const std::pair<const char*, juce::String> places[] = {
            {"IN", file ("in.wav").getFullPathName()},
            {"OUT", file ("out.wav").getFullPathName()},
            {"TEXT", file ("notes.txt").getFullPathName()},
            {"QUAD", file ("three.wav").getFullPathName()},
            {"FOLDER", file ("sub").getFullPathName()},
            {"MISSING", file ("missing.wav").getFullPathName()},
            {"NOWHERE", file ("no/such/folder/out.wav").getFullPathName()},
            {"TIMELINE", file ("timeline.txt").getFullPathName()},
        };
        for (const auto& [token, path] : places)
            if (argument == token)
                return path;
        return argument;
    }
};

TEST_P (RenderErrors, FailsWithOneClearLineAndNoOutput)
{
    makeInput ("in.wav", 2, 48000.0, 16, 4000);
    makeInput ("three.wav", 3, 48000.0, 16, 4000);
    ASSERT_TRUE (file ("notes.txt").replaceWithText ("these are not samples\n"));
    ASSERT_TRUE (file ("sub").createDirectory());
    ASSERT_TRUE (file ("timeline.txt").replaceWithText (GetParam().timeline));

    juce::StringArray arguments;
    for (const auto* argument : GetParam().arguments)
        arguments.add (resolve (argument));

    const auto outcome = render (arguments);
    const auto message = outcome.messages.trimEnd();

    EXPECT_NE (outcome.exitCode, 0);
    EXPECT_TRUE (message.startsWith ("halvane-render: ")) << message;
    EXPECT_FALSE (message.containsAnyOf ("\r\n")) << message;
    EXPECT_TRUE (message.contains (GetParam().expected)) << message;
    EXPECT_FALSE (file ("out.wav").exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0)
        << "a scratch file was left";
}

INSTANTIATE_TEST_SUITE_P (
    BadInput, RenderErrors,
    ::testing::Values (
        ErrorCase{"NoArguments", {}, "expected an input and an output file"},
        ErrorCase{"OneFile", {"IN"}, "expected an input and an output file"},
        ErrorCase{"MissingInput", {"MISSING", "OUT"}, "does not exist"},
        ErrorCase{"InputIsAFolder", {"FOLDER", "OUT"}, "is a folder"},
        ErrorCase{"InputIsNotAudio", {"TEXT", "OUT"}, "not a WAV or AIFF file"},
        ErrorCase{"ThreeChannels", {"QUAD", "OUT"}, "has 3 channels"},
        ErrorCase{"KnobAboveRange", {"IN", "OUT", "--mix", "1.5"}, "out of range"},
        ErrorCase{"KnobBelowRange", {"IN", "OUT", "--field", "-0.1"}, "out of range"},
        ErrorCase{"KnobNotANumber", {"IN", "OUT", "--flux", "loud"}, "needs a number"},
        ErrorCase{"KnobNotFinite", {"IN", "OUT", "--current=nan"}, "needs a number"},
        ErrorCase{"KnobWithoutValue", {"IN", "OUT", "--induction"}, "needs a value"},
        ErrorCase{"UnknownMode", {"IN", "OUT", "--mode", "fuzz"}, "unknown mode"},
        ErrorCase{"BlockOfZero", {"IN", "OUT", "--block", "0"}, "--block"},
        ErrorCase{"FractionalBlock", {"IN", "OUT", "--block", "2.5"}, "--block"},
        ErrorCase{"UnknownOption", {"IN", "OUT", "--wet", "1"}, "unknown option"},
        ErrorCase{"OutputFolderMissing", {"IN", "NOWHERE"}, "does not exist"},
        ErrorCase{"OutputIsAFolder", {"IN", "FOLDER"}, "is a folder"},
        // The input lasts 4000 frames at 48 kHz.
        ErrorCase{"AtUnknownName", {"IN", "OUT", "--at", "0", "wah=1"}, "--at 0 wah=1: unknown name"},
        ErrorCase{"AtKnobOutOfRange",
                  {"IN", "OUT", "--at", "0", "mix=1.5"},
                  "--at 0 mix=1.5: mix 1.5 is out of range"},
        ErrorCase{"AtKnobNotANumber",
                  {"IN", "OUT", "--at", "0", "field=loud"},
                  "--at 0 field=loud: field needs a number"},
        ErrorCase{"AtUnknownMode", {"IN", "OUT", "--at", "0", "mode=fuzz"}, "unknown mode \"fuzz\""},
        ErrorCase{"AtSwitchNeitherOnNorOff",
                  {"IN", "OUT", "--at", "0", "active=1"},
                  "--at 0 active=1: active is on or off"},
        ErrorCase{"AtNegativeTime",
                  {"IN", "OUT", "--at", "-0.01", "mix=1"},
                  "--at -0.01 mix=1: time -0.01 is negative"},
        ErrorCase{"AtTimeNotANumber",
                  {"IN", "OUT", "--at", "soon", "mix=1"},
                  "--at soon mix=1: time \"soon\" is not a number"},
        ErrorCase{
            "AtFractionalFrames", {"IN", "OUT", "--at", "10.5f", "mix=1"}, "not a whole number of frames"},
        ErrorCase{"AtFramePastTheEnd",
                  {"IN", "OUT", "--at", "4001f", "mix=1"},
                  "--at 4001f mix=1: the time is past the end"},
        ErrorCase{"AtSecondsPastTheEnd",
                  {"IN", "OUT", "--at", "0.0834", "flux=1"},
                  "--at 0.0834 flux=1: the time is past the end"},
        ErrorCase{"AtWithoutAssignment", {"IN", "OUT", "--at", "0"}, "--at needs a time and NAME=VALUE"},
        ErrorCase{"TimelineMissing", {"IN", "OUT", "--timeline", "MISSING"}, "missing.wav\" does not exist"},
        ErrorCase{"TimelineUnknownName",
                  {"IN", "OUT", "--timeline", "TIMELINE"},
                  "timeline.txt\" line 4: unknown name \"wah\"",
                  "# moves\n0 field 0.2\n\n0.01 wah 1\n"},
        ErrorCase{"TimelineKnobOutOfRange",
                  {"IN", "OUT", "--timeline", "TIMELINE"},
                  "timeline.txt\" line 1: flux 2 is out of range",
                  "0 flux 2\n"},
        ErrorCase{"TimelineKnobNotANumber",
                  {"IN", "OUT", "--timeline", "TIMELINE"},
                  "timeline.txt\" line 1: current needs a number",
                  "0 current fast\n"},
        ErrorCase{"TimelineNegativeTime",
                  {"IN", "OUT", "--timeline", "TIMELINE"},
                  "timeline.txt\" line 2: time -1 is negative",
                  "\n-1 mix 0.5\n"},
        ErrorCase{"TimelinePastTheEnd",
                  {"IN", "OUT", "--timeline", "TIMELINE"},
                  "timeline.txt\" line 2: the time is past the end",
                  "0 mix 0.5\n1 mix 0.6\n"},
        ErrorCase{"TimelineLineTooShort",
                  {"IN", "OUT", "--timeline", "TIMELINE"},
                  "timeline.txt\" line 1: expected TIME NAME VALUE",
                  "0 mix\n"}),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
