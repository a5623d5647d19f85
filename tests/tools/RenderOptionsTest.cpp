#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace
{
struct ParseCase
{
    const char* name;
    std::vector<const char*> arguments;
    std::vector<std::pair<const char*, float>> knobs;
    int mode; // -1 = not given
    bool bypass;
    int blockSize;
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderOptionsParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (RenderOptionsParse, ReadsEveryOptionForm)
{
    const auto& c = GetParam();
    juce::StringArray arguments;
    for (const auto* argument : c.arguments)
        arguments.add (argument);

    RenderOptions options;
    const auto result = RenderOptions::parse (arguments, options);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (options.input.getFileName(), "in.wav");
    EXPECT_EQ (options.output.getFileName(), "out.wav");
    EXPECT_EQ (options.input, juce::File::getCurrentWorkingDirectory().getChildFile ("in.wav"));

    ASSERT_EQ (options.knobValues.size(), c.knobs.size());
    for (size_t i = 0; i < c.knobs.size(); ++i)
    {
        EXPECT_EQ (options.knobValues[i].first, c.knobs[i].first);
        EXPECT_FLOAT_EQ (options.knobValues[i].second, c.knobs[i].second);
    }

    EXPECT_EQ (options.mode.value_or (-1), c.mode);
    EXPECT_EQ (options.bypass, c.bypass);
    EXPECT_EQ (options.blockSize, c.blockSize);
}

INSTANTIATE_TEST_SUITE_P (
    Forms, RenderOptionsParse,
    ::testing::Values (
        ParseCase{"FilesOnly", {"in.wav", "out.wav"}, {}, -1, false, 512},
        ParseCase{
            "OptionsBeforeFiles", {"--mix", "0.25", "in.wav", "out.wav"}, {{"mix", 0.25f}}, -1, false, 512},
        ParseCase{"InlineValues",
                  {"in.wav", "out.wav", "--field=0", "--current=1", "--mode=generator"},
                  {{"field", 0.0f}, {"current", 1.0f}},
                  2,
                  false,
                  512},
        ParseCase{"EveryKnob",
                  {"in.wav", "out.wav", "--field", "0.1", "--current", "0.2", "--flux", "0.3", "--induction",
                   "0.4", "--mix", "0.5"},
                  {{"field", 0.1f}, {"current", 0.2f}, {"flux", 0.3f}, {"induction", 0.4f}, {"mix", 0.5f}},
                  -1,
                  false,
                  512},
        ParseCase{"ModeIgnoresCase", {"in.wav", "out.wav", "--mode", "Dynamo"}, {}, 1, false, 512},
        ParseCase{"BypassAndBlock", {"in.wav", "--bypass", "out.wav", "--block", "64"}, {}, -1, true, 64},
        ParseCase{"LargestBlock", {"in.wav", "out.wav", "--block", "65536"}, {}, -1, false, 65536}),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (RenderOptions, HelpNeedsNoFiles)
{
    for (const char* flag : {"--help", "-h"})
    {
        RenderOptions options;
        ASSERT_TRUE (RenderOptions::parse ({flag}, options).wasOk());
        EXPECT_TRUE (options.helpRequested);
    }
}

TEST (RenderOptions, UsageNamesEveryOption)
{
    const auto usage = RenderOptions::usage();
    for (const char* option : {"--field", "--current", "--flux", "--induction", "--mix", "--mode", "--bypass",
                               "--block", "--at", "--timeline"})
        EXPECT_TRUE (usage.contains (option)) << option;
}

TEST (RenderOptions, RejectsBlocksAboveTheLargest)
{
    RenderOptions options;
    EXPECT_TRUE (RenderOptions::parse ({"in.wav", "out.wav", "--block", "65537"}, options).failed());
}
TEST (RenderOptions, ReadsMovesFromTheTimelineAndFromEveryAt)
{
    const juce::TemporaryFile timeline (".txt");
    ASSERT_TRUE (timeline.getFile().replaceWithText ("# moves\n\n  0.5 field\t0.25  # half a second\n"
                                                     "96000f mode Dynamo\n"));

    RenderOptions options;
    const auto result =
        RenderOptions::parse ({"in.wav", "out.wav", "--at", "1.5", "mix=1", "--timeline",
                               timeline.getFile().getFullPathName(), "--at=48000f", "active=off"},
                              options);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    struct Expected
    {
        std::optional<juce::int64> frame;
        double seconds;
        const char* parameterId;
        float plainValue;
        const char* source;
    };
    const auto check = [] (const std::vector<TimedChange>& changes, const std::vector<Expected>& expected)
    {
        ASSERT_EQ (changes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (expected[i].source);
            EXPECT_EQ (changes[i].frame, expected[i].frame);
            EXPECT_DOUBLE_EQ (changes[i].seconds, expected[i].seconds);
            EXPECT_EQ (changes[i].parameterId, expected[i].parameterId);
            EXPECT_FLOAT_EQ (changes[i].plainValue, expected[i].plainValue);
            EXPECT_TRUE (changes[i].source.endsWith (expected[i].source)) << changes[i].source;
        }
    };

    check (options.timelineChanges,
           {{std::nullopt, 0.5, "field", 0.25f, "line 3"}, {96000, 0.0, "mode", 1.0f, "line 4"}});
    check (options.atChanges, {{std::nullopt, 1.5, "mix", 1.0f, "--at 1.5 mix=1"},
                               {48000, 0.0, "active", 0.0f, "--at 48000f active=off"}});
}
} // namespace
