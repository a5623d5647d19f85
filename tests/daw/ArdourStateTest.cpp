// What Ardour 7 keeps of Halvane: a saved session's values, restored through the plug-in's own
// state, and the factory presets, listed, loaded through the host without a freeze, and played.

#include "ArdourSessionFile.h"
#include "ArdourSessionTest.h"
#include "PresetTable.h"

#include <algorithm>

namespace
{
constexpr double valueTolerance = 1.0e-6;
} // namespace

class ArdourSessionState : public ArdourSessionTest
{
};

class ArdourPresets : public ArdourSessionTest
{
};

TEST_F (ArdourSessionState, ReopensWithTheValuesThePluginSavedInItsOwnState)
{
    const std::map<std::string, double> saved{{"field", 0.25},    {"current", 0.8}, {"flux", 0.65},
                                              {"induction", 0.1}, {"mix", 0.9},     {"mode", 1.0},
                                              {"active", 0.0}};
    std::vector<std::string> settings;
    for (const auto& [name, value] : saved)
        settings.push_back (name + "=" + std::to_string (value));
    createSession (settings);

    // Ardour's own copies of the values go, so only the plug-in's saved state can bring them back.
    ArdourSessionFile session (sessionFolder(), sessionName);
    ASSERT_GT (session.removeControlValues ("Halvane"), 0);
    ASSERT_TRUE (session.save());

    const auto reopened = reportedValues (runOnSession ("open-session.lua").linesAfter ("value"));
    for (const auto& [name, value] : saved)
    {
        ASSERT_EQ (reopened.count (name), 1u) << name;
        EXPECT_NEAR (reopened.at (name), value, valueTolerance) << name;
    }
}

TEST_F (ArdourPresets, AreListedAndEachLoadsWithItsValuesWithoutAFreeze)
{
    const auto table = PresetTable::readFile (HALVANE_PRESET_TABLE);
    const auto run = runOnSession ("load-presets.lua");

    auto listed = run.linesAfter ("listed");
    std::vector<std::string> expected;
    for (const auto& entry : table)
        expected.push_back (entry.name);
    std::sort (listed.begin(), listed.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (listed, expected);

    const auto loading = run.linesAfter ("loading");
    const auto loaded = run.linesAfter ("loaded");
    ASSERT_EQ (loaded.size(), loading.size()) << "Ardour did not return from loading " << loading.back();

    // Each load's values follow its "loaded" line, one line a parameter.
    std::vector<std::vector<std::string>> valuesByLoad;
    for (const auto& line : run.lines)
        if (line.rfind ("loaded ", 0) == 0)
            valuesByLoad.emplace_back();
        else if (line.rfind ("value ", 0) == 0 && !valuesByLoad.empty())
            valuesByLoad.back().push_back (line.substr (6));

    ASSERT_EQ (valuesByLoad.size(), loaded.size());
    for (size_t index = 0; index < loaded.size(); ++index)
    {
        const auto entry = std::find_if (table.begin(), table.end(),
                                         [&] (const auto& e) { return e.name == loaded[index]; });
        ASSERT_NE (entry, table.end()) << loaded[index];
        EXPECT_EQ (differencesFromPreset (reportedValues (valuesByLoad[index]), *entry), "") << entry->name;
    }
}

TEST_F (ArdourPresets, PlayAsTheRendererPlaysThemOnceLoadedThroughTheHost)
{
    const std::string preset = "Hot Core";
    createSession ({"preset=" + preset});
    const auto input = music();

    const auto bounced = bounce (input);
    const auto file = juce::File (HALVANE_PRESET_FOLDER).getChildFile (preset + ".vstpreset");

    EXPECT_EQ (firstDifference (render (input, {"--preset", file.getFullPathName()}), bounced), "");
}
