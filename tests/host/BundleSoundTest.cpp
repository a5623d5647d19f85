// Plays sound through the built module as a host does (raw VST3 interfaces, parameters at block
// starts) and compares what comes out with the Linux build's in tests/data/bundle-sound.txt: the
// same samples bit for bit (a digest of them) on every system, since the engine computes its float
// functions itself, and a sound print that says by how much a differing build is off. Also the
// component's state and the module's unloading, which hosts rely on everywhere. The table is
// written only by make_bundle_sound_prints, never by a test.

#include "BundleInstance.h"
#include "BundleSoundCase.h"
#include "ModuleUnderTest.h"
#include "NativePath.h"
#include "PluginModule.h"
#include "SoundPrintTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string soundPrintFile = std::string (HALVANE_TEST_DATA_DIR) + "/bundle-sound.txt";

// Something to play, for the tests that do not compare the sound.
std::vector<std::vector<float>> stereoSignal()
{
    return BundleSoundCase{"coil", 0.0, 2}.testSignal();
}

std::vector<char> readFile (const std::string& path)
{
    std::ifstream in (nativePath (path), std::ios::binary);
    return std::vector<char> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

class BundleSound : public testing::TestWithParam<BundleSoundCase>
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<PluginModule> (moduleUnderTest()); }
    static void TearDownTestSuite() { module.reset(); }

    static std::unique_ptr<PluginModule> module;
};
} // namespace

std::unique_ptr<PluginModule> BundleSound::module;

TEST_P (BundleSound, FullyWetGivesTheLinuxBuildsSamples)
{
    const auto soundCase = GetParam();
    const auto channels = soundCase.playThrough (*module);
    const auto input = soundCase.testSignal();
    const auto expected = SoundPrintTable::read (soundPrintFile);
    ASSERT_TRUE (expected.problems().empty()) << soundPrintFile << ": " << expected.problems().front();

    for (size_t c = 0; c < channels.size(); ++c)
    {
        SCOPED_TRACE ("channel " + std::to_string (c));

        for (auto sample : channels[c])
            ASSERT_TRUE (std::isfinite (sample));

        const auto key = soundCase.keyOfChannel (c);
        const auto* entry = expected.find (key);
        ASSERT_NE (entry, nullptr) << key << " is missing from " << soundPrintFile;

        const auto print = SoundPrint::of (channels[c]);
        EXPECT_EQ (BundleSoundCase::digestOf (channels[c]), entry->digest)
            << key << ": not the Linux build's samples; the prints differ by "
            << print.largestDifferenceFrom (entry->print) << " dB";
        // The wet sound is no copy of the input: the engine ran.
        EXPECT_GT (print.largestDifferenceFrom (SoundPrint::of (input[c])), 1.0);
    }
}

// Every key the table gives is one a case plays, so no line lies unread, and the file reads
// whole (a key given twice is a problem, not a line that overrides another).
TEST (BundleSoundTable, GivesEachCaseAndChannelOnceAndNothingElse)
{
    const auto table = SoundPrintTable::read (soundPrintFile);
    EXPECT_TRUE (table.problems().empty()) << soundPrintFile << ": " << table.problems().front();

    std::vector<std::string> played;
    for (const auto& soundCase : BundleSoundCase::all())
        for (int c = 0; c < soundCase.numChannels; ++c)
            played.push_back (soundCase.keyOfChannel (static_cast<size_t> (c)));
    EXPECT_EQ (table.keys(), played);
}

INSTANTIATE_TEST_SUITE_P (InEveryModeAndWidth, BundleSound, testing::ValuesIn (BundleSoundCase::all()));

class BundleState : public BundleSound
{
};

TEST_F (BundleState, ASavedStateRestoresIntoANewInstanceAndSavesTheSameBytes)
{
    std::vector<char> saved;
    {
        BundleInstance instance (*module);
        instance.setParameters ({{u"Field", 0.8}, {u"Flux", 0.1}, {u"Mode", 1.0}, {u"Mix", 0.3}});
        auto block = stereoSignal();
        block[0].resize (BundleInstance::blockSize);
        block[1].resize (BundleInstance::blockSize);
        instance.process (block);
        saved = instance.getState();
    }

    const std::string text (saved.begin(), saved.end());
    EXPECT_NE (text.find ("<PARAM id=\"field\" value=\"0.8"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"mode\" value=\"2.0\""), std::string::npos) << text;

    BundleInstance restored (*module);
    ASSERT_TRUE (restored.setState (saved));
    EXPECT_EQ (restored.getState(), saved);
}

TEST_F (BundleState, TheCommittedSavedStatesRestoreAndSaveBackUnchanged)
{
    for (const auto* name :
         {"v0.3.0-default.state", "v0.3.0-all-changed.state", "v0.3.0-odd-but-valid.state"})
    {
        SCOPED_TRACE (name);
        const auto file = readFile (std::string (HALVANE_TEST_DATA_DIR) + "/states/" + name);
        ASSERT_FALSE (file.empty());

        BundleInstance instance (*module);
        ASSERT_TRUE (instance.setState (file));
        const auto saved = instance.getState();

        // The component's state starts with the processor's block; the wrapper may append its
        // own data after it.
        ASSERT_GE (saved.size(), file.size());

        if (std::string (name) != "v0.3.0-odd-but-valid.state")
            EXPECT_TRUE (std::equal (file.begin(), file.end(), saved.begin()));
    }
}

// On Windows the module leaves the process once the host lets go of it. glibc never unloads a
// library that defines unique symbols (GCC makes them of the framework's inline statics), so on
// Linux the module stays mapped and the test asks only that it enters, plays and exits again.
TEST (BundleModule, LeavesWhenTheHostLetsGoAndPlaysAgainWhenLoadedAnew)
{
    for (int round = 0; round < 2; ++round)
    {
        {
            PluginModule module (moduleUnderTest());
            BundleInstance instance (module);
            auto block = stereoSignal();
            block[0].resize (BundleInstance::blockSize);
            block[1].resize (BundleInstance::blockSize);
            const auto input = block;
            instance.process (block);
            EXPECT_NE (block, input) << "round " << round;
            EXPECT_TRUE (PluginModule::isLoaded (moduleUnderTest()));
        }

#ifdef _WIN32
        EXPECT_FALSE (PluginModule::isLoaded (moduleUnderTest())) << "round " << round;
#endif
    }
}
