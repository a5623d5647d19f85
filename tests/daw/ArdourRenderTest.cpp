// Halvane on a stereo track in Ardour 7, its knobs set through Ardour's controls or automated in
// the session, bounced, against the file renderer given the same values: bit for bit.

#include "ArdourSessionTest.h"

#include <array>

struct PedalValues
{
    const char* name;
    const char* mode;
    const char* field;
    const char* current;
    const char* flux;
    const char* induction;
    const char* mix;
    bool on;
};

/** Test names and failures show the case's name rather than its bytes. */
void PrintTo (const PedalValues& values, std::ostream* os)
{
    *os << values.name;
}

namespace
{
const std::array<PedalValues, 4> bounceCases{{
    {"CoilHalfWet", "coil", "0.5", "0.44", "0.35", "0.3", "0.5", true},
    {"DynamoFullyWetAndFast", "dynamo", "0.8", "0.7", "0.6", "0.9", "1", true},
    {"GeneratorSlowWithFeedback", "generator", "0.3", "0.15", "0.9", "0.05", "0.75", true},
    {"FootSwitchOff", "dynamo", "0.62", "0.4", "0.5", "1", "0.55", false},
}};

// The mode lever's normalised value, as Ardour's control for it takes it.
std::string normalisedMode (const std::string& mode)
{
    return mode == "coil" ? "0" : mode == "dynamo" ? "0.5" : "1";
}

std::vector<std::string> ardourSettings (const PedalValues& values)
{
    return {std::string ("field=") + values.field, std::string ("current=") + values.current,
            std::string ("flux=") + values.flux,   std::string ("induction=") + values.induction,
            std::string ("mix=") + values.mix,     "mode=" + normalisedMode (values.mode),
            values.on ? "active=1" : "active=0"};
}

juce::StringArray renderOptions (const PedalValues& values)
{
    juce::StringArray options{"--field", values.field, "--current",   values.current,
                              "--flux",  values.flux,  "--induction", values.induction,
                              "--mix",   values.mix,   "--mode",      values.mode};
    if (!values.on)
        options.add ("--bypass");
    return options;
}
} // namespace

class ArdourBounce : public ArdourSessionTest, public ::testing::WithParamInterface<PedalValues>
{
};

class ArdourAutomation : public ArdourSessionTest
{
};

TEST_P (ArdourBounce, EqualsTheRendererBitForBit)
{
    createSession (ardourSettings (GetParam()));
    const auto input = music();

    const auto bounced = bounce (input);
    const auto rendered = render (input, renderOptions (GetParam()));

    EXPECT_EQ (firstDifference (rendered, bounced), "");
}

INSTANTIATE_TEST_SUITE_P (InEveryModeAndWithTheFootSwitchOff, ArdourBounce, ::testing::ValuesIn (bounceCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Ardour 7.3 bounces in blocks of 8192 frames and hands each block the automation points that fall
// within it; the framework's wrapper takes a block's last value for a parameter at the block's
// first frame. So a move recorded at frame 20480 sounds from 16384, and one at 70000 from 65536.
TEST_F (ArdourAutomation, RecordedInTheSessionPlaysBackIntoThePluginFromTheBouncesBlockStarts)
{
    const auto& values = bounceCases.front();
    auto settings = ardourSettings (values);
    settings.push_back ("automate=mix");
    settings.push_back ("points=0:0.5,20480:1,70000:0.2");
    createSession (settings);
    const auto input = music();

    const auto bounced = bounce (input);

    auto moved = renderOptions (values);
    moved.addArray ({"--at", "16384f", "mix=1", "--at", "65536f", "mix=0.2"});
    EXPECT_EQ (firstDifference (render (input, moved), bounced), "");
    EXPECT_NE (firstDifference (render (input, renderOptions (values)), bounced), "")
        << "the bounce sounds as if the automation had not played";
}
