// Halvane.clap plays, fully wet in every mode and width, the very samples the Linux build's
// Halvane.vst3 plays (tests/data/bundle-sound.txt), on every system the module is built for.
#include "HalvaneClap.h"

#include "PortableSignal.h"

#include <clap/ext/audio-ports-config.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
constexpr double portableRate = 48000.0;
constexpr std::uint32_t portableBlock = 512; // the VST3 host's blocks

// The folder comes from the build. Where HALVANE_CLAP_NATIVE_PATHS is defined, the path goes
// through nativePath before it is opened.
std::string dataFile (const std::string& name)
{
    const std::string path = std::string (HALVANE_TEST_DATA_DIR) + "/" + name;
#ifdef HALVANE_CLAP_NATIVE_PATHS
    return nativePath (path);
#else
    return path;
#endif
}

/** "coil-stereo/1" -> the digest of that channel's samples. */
std::map<std::string, std::uint64_t> linuxDigests()
{
    std::map<std::string, std::uint64_t> digests;
    std::ifstream in (dataFile ("bundle-sound.txt"));
    // A file that cannot be opened yields no lines and so an empty map, which the test checks for
    // first.
    for (std::string line; std::getline (in, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        std::string key;
        std::uint64_t digest = 0;
        // The hex setting comes after the key and applies to the digest alone.
        fields >> key >> std::hex >> digest;
        digests[key] = digest;
    }
    return digests;
}

// FNV-1a over the bits of every sample, as the table's digests are made.
std::uint64_t digestOf (const std::vector<float>& samples)
{
    std::uint64_t digest = 0xcbf29ce484222325u;
    for (const float sample : samples)
    {
        std::uint32_t bits = 0;
        // Copies the bit pattern unchanged, so even 0.0 and -0.0 give different digests.
        std::memcpy (&bits, &sample, sizeof (bits));
        for (int byte = 0; byte < 4; ++byte)
        {
            // Shifting takes the lowest byte first whatever the machine's byte order, so the
            // digest is the same on every system.
            digest ^= (bits >> (8 * byte)) & 0xffu;
            digest *= 0x100000001b3u;
        }
    }
    return digest;
}

struct PortableCase
{
    const char* mode;
    double modeValue;
    int channels;
};

const PortableCase portableCases[] = {{"coil", 0, 1},   {"coil", 0, 2},      {"dynamo", 1, 1},
                                      {"dynamo", 1, 2}, {"generator", 2, 1}, {"generator", 2, 2}};
} // namespace

TEST_F (HalvaneClap, FullyWetGivesTheLinuxVst3sSamplesInEveryModeAndWidth)
{
    const auto digests = linuxDigests();
    ASSERT_FALSE (digests.empty()) << dataFile ("bundle-sound.txt") << " cannot be read";

    for (const auto& soundCase : portableCases)
    {
        const auto name = std::string (soundCase.mode) + (soundCase.channels == 1 ? "-mono" : "-stereo");
        // A new instance for each case keeps one case's sound and settings from reaching the next.
        auto instance = makeInstance();
        const auto* layouts =
            instance->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
        // Layout 0 is used for two channels and layout 1 for one. CLAP allows the choice only
        // while the plug-in is inactive, so it comes before render(), which activates.
        ASSERT_TRUE (layouts->select (&instance->plugin(), soundCase.channels == 2 ? 0 : 1)) << name;
        const auto played = instance->render (
            PortableSignal::partialsOverNoise (soundCase.channels, portableRate), portableRate, portableBlock,
            {{0, HalvaneClapIds::mode, soundCase.modeValue}, {0, HalvaneClapIds::mix, 1.0}});
        for (size_t channel = 0; channel < played.size(); ++channel)
        {
            const auto key = name + "/" + std::to_string (channel);
            // Checked before the lookup below, as at() throws for a missing key. The second
            // channel of the stereo coil case has the key "coil-stereo/1".
            ASSERT_EQ (digests.count (key), 1u) << key;
            EXPECT_EQ (digestOf (played[channel]), digests.at (key))
                << key << ": not the Linux VST3's samples";
        }
    }
}
