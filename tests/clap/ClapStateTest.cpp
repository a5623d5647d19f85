/*
 * Saves and loads plugin state through streams that hand over a few bytes at a time, and checks
 * the parameter values that result. Good states come from a fresh save, from committed files and
 * from the component part of the factory presets; they are held against the saving instance, the
 * JUCE processor and the preset table. Bad states are cut, filled with noise or given a false
 * size, and must be refused without a trace. Where a test saves its own state, it first moves the
 * parameters off their defaults, so a load that does nothing or resets them is noticed.
 */
#include "HalvaneClap.h"

#include "ClapStreams.h"
#include "PresetTable.h"
#include "processor/VstPresetFile.h"
#include "definition/HalvaneDefinition.h"
#include "processor/PedalPluginProcessor.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include <fstream>
#include <iterator>

namespace
{
// Binary mode and stream buffer iterators keep every byte, including line ends and white space. A
// file that can't be opened gives an empty vector.
std::vector<char> readFile (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

juce::Array<juce::File> filesIn (const char* folder, const char* pattern)
{
    auto files = juce::File (folder).findChildFiles (juce::File::findFiles, false, pattern);
    // The order of a directory listing isn't guaranteed; sorting makes each run go through the
    // files alike.
    files.sort();
    return files;
}

/** Sets every parameter away from its default, through events a host flushes. */
void moveEveryParameter (ClapInstance& instance)
{
    ClapEvents events;
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::field, 0.123));
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::current, 0.8));
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::flux, 0.05));
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::induction, 0.95));
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::mix, 0.3));
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::mode, 2));
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::active, 0));
    const auto* params = instance.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    // The tests call this before any activate, when no process call could deliver events; flush is
    // CLAP's way to apply them then.
    params->flush (&instance.plugin(), events.input(), events.output());
}
} // namespace

TEST_F (HalvaneClap, StateSavedLoadsIntoAFreshInstanceAndSavesTheSameBytes)
{
    auto first = makeInstance();
    moveEveryParameter (*first);
    const auto saved = first->saveState();
    ASSERT_TRUE (saved.has_value());

    // Hosts hand state over in pieces: one byte, a few, all at once.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20})
    {
        // A new instance for each size, so values from an earlier load can't hide a failed one.
        // The host's counter runs on, hence the comparison with its earlier reading.
        auto fresh = makeInstance();
        const int rescansBefore = host.valueRescans;
        ASSERT_TRUE (fresh->loadState (*saved, chunk)) << "in pieces of " << chunk;
        EXPECT_EQ (fresh->values(), first->values()) << "in pieces of " << chunk;
        EXPECT_GT (host.valueRescans, rescansBefore) << "the host is told to read the values again";
        // CLAP streams may take fewer bytes than offered, so saving has to carry on until all are
        // written, just as loading has to keep reading.
        const auto again = fresh->saveState (chunk);
        ASSERT_TRUE (again.has_value());
        EXPECT_EQ (*again, *saved) << "in pieces of " << chunk;
    }
}

TEST_F (HalvaneClap, CommittedSavedStatesLoadAsIntoTheProcessor)
{
    // The processor is built directly here, so the test itself keeps JUCE's message system alive;
    // declared first, it outlives the processors.
    juce::ScopedJuceInitialiser_GUI framework;
    const auto states = filesIn (HALVANE_TEST_DATA_DIR "/states", "*.state");
    // With a wrong folder the list would be empty and the loop would pass without checking
    // anything.
    ASSERT_GE (states.size(), 3);
    for (const auto& file : states)
    {
        const auto bytes = readFile (file);
        PedalPluginProcessor reference (makeDefinition());
        reference.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));

        auto instance = makeInstance();
        ASSERT_TRUE (instance->loadState (bytes, 5)) << file.getFileName();
        const auto values = instance->values();
        const auto& expected = reference.getParameterValues();
        ASSERT_EQ (values.size(), expected.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], expected[i]->load()) << file.getFileName() << ", parameter " << i;
    }
}

TEST_F (HalvaneClap, FactoryPresetsComponentStatesLoadTheirTableValues)
{
    const auto table = PresetTable::readFile (HALVANE_PRESET_TABLE);
    const auto presets = filesIn (HALVANE_PRESET_FOLDER, "*.vstpreset");
    // The loop goes by the table's rows, so a preset file that has no row would otherwise go
    // unnoticed.
    ASSERT_EQ (static_cast<size_t> (presets.size()), table.size());

    for (const auto& row : table)
    {
        const auto file =
            juce::File (HALVANE_PRESET_FOLDER).getChildFile (juce::String (row.name) + ".vstpreset");
        std::string whyNot;
        const auto preset = VstPresetFile::fromBytes (readFile (file), whyNot);
        ASSERT_TRUE (preset.has_value()) << row.name << ": " << whyNot;

        auto instance = makeInstance();
        ASSERT_TRUE (instance->loadState (preset->componentState)) << row.name;
        for (const auto& [id, value] : row.knobs())
        {
            const auto clapId = HalvaneClapIds::of (id);
            EXPECT_NEAR (instance->value (clapId), value, 1e-6) << row.name << ": " << id;
        }
        EXPECT_EQ (instance->value (HalvaneClapIds::mode), row.mode) << row.name;
        EXPECT_EQ (instance->value (HalvaneClapIds::active), 1.0) << row.name;
    }
}

TEST_F (HalvaneClap, DamagedCutAndFailingStatesAreRefusedAndChangeNothing)
{
    auto instance = makeInstance();
    moveEveryParameter (*instance);
    const auto before = instance->values();
    const auto savedBefore = instance->saveState();
    ASSERT_TRUE (savedBefore.has_value());

    std::vector<std::pair<std::string, std::vector<char>>> bad;
    for (const auto& file : filesIn (HALVANE_TEST_DATA_DIR "/damaged-states", "*.state"))
        bad.emplace_back (file.getFileName().toStdString(), readFile (file));
    // Every third length from 0, so the empty state is included. The length stays below the full
    // size, so the intact state is never among the bad ones.
    for (std::size_t length = 0; length < savedBefore->size(); length += 3)
        bad.emplace_back ("cut at " + std::to_string (length),
                          std::vector<char> (savedBefore->begin(), savedBefore->begin() + (long)length));
    std::vector<char> noise (300);
    // A fixed formula instead of random numbers, so a failure can be repeated: the bytes begin
    // with 13 and 151.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char> ((i * 7919u + 13u) % 251u);
    bad.emplace_back ("noise", noise);
    // A component state whose trailer claims more private data than the state holds.
    auto trailer = *savedBefore;
    const char marker[] = "JUCEPrivateData";
    const std::uint64_t tooLarge = 1u << 30;
    // Appends the size as eight bytes, claiming 2^30 bytes, then the 15 letters of the marker
    // without its closing zero. Everything before them is a good state, so only the false size is
    // at fault.
    trailer.insert (trailer.end(), reinterpret_cast<const char*> (&tooLarge),
                    reinterpret_cast<const char*> (&tooLarge) + 8);
    trailer.insert (trailer.end(), marker, marker + sizeof (marker) - 1);
    bad.emplace_back ("trailer larger than the state", trailer);

    // All cases run on the same instance, so a change left behind by one refused load also shows
    // in the checks that follow.
    for (const auto& [what, bytes] : bad)
    {
        EXPECT_FALSE (instance->loadState (bytes, 3)) << what;
        EXPECT_EQ (instance->values(), before) << what;
    }

    // A stream that fails part way through.
    const auto* state = instance->extension<clap_plugin_state> (CLAP_EXT_STATE);
    // The bytes are those of a good state, so only the stream's error can make this load fail. It
    // must not apply the part that arrived before the error.
    ClapStreams::Input failing (*savedBefore, 16);
    failing.failAfterBytes = 32;
    EXPECT_FALSE (state->load (&instance->plugin(), failing.get()));
    ClapStreams::Output full (16);
    full.failAfterBytes = 32;
    EXPECT_FALSE (state->save (&instance->plugin(), full.get()));

    EXPECT_EQ (instance->values(), before);
    // Comparing the saved bytes also catches a change in the state that the parameter values don't
    // show.
    EXPECT_EQ (instance->saveState(), savedBefore);
}
