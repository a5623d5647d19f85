// Plays sound through the built module as a host does (raw VST3 interfaces, parameters at block
// starts) and compares what comes out with the Linux build's in tests/data/bundle-sound.txt: the
// same samples bit for bit (a digest of them) on every system, since the engine computes its float
// functions itself, and a sound print that says by how much a differing build is off. Also the
// component's state and the module's unloading, which hosts rely on everywhere.
//
// HALVANE_WRITE_SOUND_PRINTS=1 writes the table from this build instead of checking it.

#include "BundleInstance.h"
#include "ModuleUnderTest.h"
#include "NativePath.h"
#include "PluginModule.h"
#include "PortableSignal.h"
#include "SoundPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string soundPrintFile = std::string (HALVANE_TEST_DATA_DIR) + "/bundle-sound.txt";

struct SoundCase
{
    const char* mode;
    double modeValue; // normalised: the lever's three positions
    int numChannels;
};

const SoundCase soundCases[] = {
    {"coil", 0.0, 1},   {"coil", 0.0, 2},      {"dynamo", 0.5, 1},
    {"dynamo", 0.5, 2}, {"generator", 1.0, 1}, {"generator", 1.0, 2},
};

std::string nameOf (const SoundCase& soundCase)
{
    return std::string (soundCase.mode) + (soundCase.numChannels == 1 ? "-mono" : "-stereo");
}

void PrintTo (const SoundCase& soundCase, std::ostream* out)
{
    *out << nameOf (soundCase);
}

std::vector<std::vector<float>> testSignal (int numChannels)
{
    return PortableSignal::partialsOverNoise (numChannels, BundleInstance::sampleRate);
}

// FNV-1a over the bits of every sample: equal digests, equal sound.
uint64_t digestOf (const std::vector<float>& samples)
{
    uint64_t digest = 0xcbf29ce484222325u;
    for (const float sample : samples)
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            digest ^= (bits >> (8 * byte)) & 0xffu;
            digest *= 0x100000001b3u;
        }
    }
    return digest;
}

struct Expected
{
    uint64_t digest = 0;
    SoundPrint print;
};

using PrintTable = std::map<std::string, Expected>; // "coil-stereo/1" -> digest and print

PrintTable readPrints()
{
    PrintTable table;
    std::ifstream in (nativePath (soundPrintFile));
    std::string line;

    while (std::getline (in, line))
    {
        if (line.empty() || line.front() == '#')
            continue;

        std::istringstream fields (line);
        std::string key;
        Expected expected;
        fields >> key >> std::hex >> expected.digest >> std::dec >> expected.print.rmsDecibels;

        for (auto& band : expected.print.bandDecibels)
            fields >> band;

        table[key] = expected;
    }

    return table;
}

void appendPrint (const std::string& key, uint64_t digest, const SoundPrint& print)
{
    std::ofstream out (nativePath (soundPrintFile), std::ios::app);
    out << key << ' ' << std::hex << std::setw (16) << std::setfill ('0') << digest << std::dec << std::fixed
        << std::setprecision (3) << ' ' << print.rmsDecibels;

    for (auto band : print.bandDecibels)
        out << ' ' << band;

    out << '\n';
}

bool writingPrints()
{
    const char* flag = std::getenv ("HALVANE_WRITE_SOUND_PRINTS");
    return flag != nullptr && std::string (flag) == "1";
}

std::vector<char> readFile (const std::string& path)
{
    std::ifstream in (nativePath (path), std::ios::binary);
    return std::vector<char> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

class BundleSound : public testing::TestWithParam<SoundCase>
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
    BundleInstance instance (*module);
    instance.setParameters ({{u"Mode", soundCase.modeValue}, {u"Mix", 1.0}});

    auto channels = testSignal (soundCase.numChannels);
    instance.process (channels);

    const auto expected = readPrints();

    for (size_t c = 0; c < channels.size(); ++c)
    {
        SCOPED_TRACE ("channel " + std::to_string (c));

        for (auto sample : channels[c])
            ASSERT_TRUE (std::isfinite (sample));

        const auto key = nameOf (soundCase) + "/" + std::to_string (c);
        const auto print = SoundPrint::of (channels[c]);
        const auto digest = digestOf (channels[c]);

        if (writingPrints())
        {
            appendPrint (key, digest, print);
            continue;
        }

        ASSERT_EQ (expected.count (key), 1u) << key << " is missing from " << soundPrintFile;
        EXPECT_EQ (digest, expected.at (key).digest)
            << key << ": not the Linux build's samples; the prints differ by "
            << print.largestDifferenceFrom (expected.at (key).print) << " dB";
        // The wet sound is no copy of the input: the engine ran.
        EXPECT_GT (print.largestDifferenceFrom (SoundPrint::of (testSignal (soundCase.numChannels)[c])), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (InEveryModeAndWidth, BundleSound, testing::ValuesIn (soundCases));

class BundleState : public BundleSound
{
};

TEST_F (BundleState, ASavedStateRestoresIntoANewInstanceAndSavesTheSameBytes)
{
    std::vector<char> saved;
    {
        BundleInstance instance (*module);
        instance.setParameters ({{u"Field", 0.8}, {u"Flux", 0.1}, {u"Mode", 1.0}, {u"Mix", 0.3}});
        auto block = testSignal (2);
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
            auto block = testSignal (2);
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
