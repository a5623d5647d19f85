// The test host first runs a CLAP plug-in that other hosts run: Debian's ZamVerb, a stereo
// reverb. What it shows right here, it shows right for Halvane.
#include "ClapHost.h"
#include "ClapInstance.h"
#include "ClapModule.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/params.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace
{
constexpr const char* zamVerbPath = "/usr/lib/clap/ZamVerb.clap";
constexpr double rate = 48000.0;
constexpr std::uint32_t block = 256;
constexpr int seconds = 1;

// Sum of squares over the frames from "from" up to but not including "to". A range past the end is
// cut short and an empty one gives 0; the sum is kept in double so that small tail samples are not
// lost to rounding.
double energy (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return sum;
}
} // namespace

class KnownGoodPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked first so that a missing package is reported with its remedy; the ASSERT leaves
        // SetUp before the load is tried.
        ASSERT_TRUE (std::ifstream (zamVerbPath).good())
            << zamVerbPath << " is missing: tools/setup.sh installs Debian's zam-plugins";
        module = std::make_unique<ClapModule> (zamVerbPath, true);
    }

    // Declared before the module so that it is destroyed after it.
    ClapHost host;
    std::unique_ptr<ClapModule> module;
};

TEST_F (KnownGoodPlugin, ListsItsDescriptorPortsAndParameters)
{
    const auto& factory = module->factory();
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    const auto* descriptor = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_NE (std::string (descriptor->name).find ("ZamVerb"), std::string::npos) << descriptor->name;

    // A local of the test, so it is destroyed while the fixture still holds the module.
    ClapInstance instance (*module, host);
    const auto* ports = instance.extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    for (const bool isInput : {true, false})
    {
        ASSERT_GE (ports->count (&instance.plugin(), isInput), 1u);
        clap_audio_port_info info{};
        ASSERT_TRUE (ports->get (&instance.plugin(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u) << (isInput ? "input" : "output");
    }

    const auto* params = instance.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ASSERT_NE (params, nullptr);
    const auto count = params->count (&instance.plugin());
    ASSERT_GE (count, 2u);
    for (std::uint32_t index = 0; index < count; ++index)
    {
        clap_param_info info{};
        ASSERT_TRUE (params->get_info (&instance.plugin(), index, &info)) << index;
        EXPECT_GT (std::string (info.name).size(), 0u) << index;
        EXPECT_LE (info.min_value, info.default_value) << info.name;
        EXPECT_LE (info.default_value, info.max_value) << info.name;
        // Nothing has set a parameter yet, so each must still read as its default.
        EXPECT_DOUBLE_EQ (instance.value (info.id), info.default_value) << info.name;
        char text[CLAP_NAME_SIZE] = {};
        EXPECT_TRUE (
            params->value_to_text (&instance.plugin(), info.id, info.default_value, text, sizeof (text)))
            << info.name;
    }
}

TEST_F (KnownGoodPlugin, ReverberatesAnImpulseAndStaysSilentOnSilence)
{
    // One second is 48000 frames, which is 187 blocks of 256 and 128 frames over, so the length is
    // not a whole number of blocks.
    const auto length = static_cast<size_t> (rate) * seconds;
    ClapInstance::Channels silence (2, std::vector<float> (length));
    ClapInstance::Channels impulse = silence;
    impulse[0][0] = impulse[1][0] = 0.5f;

    // Each render gets an instance of its own, so that no tail or other state carries over from
    // one to the next.
    ClapInstance quiet (*module, host);
    const auto still = quiet.render (silence, rate, block);
    ClapInstance struck (*module, host);
    const auto reverb = struck.render (impulse, rate, block);
    ClapInstance again (*module, host);
    const auto reverbAgain = again.render (impulse, rate, block);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        EXPECT_LT (energy (still[channel], 0, length), 1e-20)
            << "silence in, silence out: channel " << channel;
        for (const float sample : reverb[channel])
            ASSERT_TRUE (std::isfinite (sample));
        // A reverb's tail: sound well after the impulse, fading.
        const auto early = energy (reverb[channel], 2400, 12000);
        // Early covers 50 to 250 ms and late 750 ms to 1 s. The late window is the longer one,
        // 12000 frames against 9600, so less energy in it does mean fading.
        const auto late = energy (reverb[channel], 36000, length);
        EXPECT_GT (early, 1e-6) << "channel " << channel;
        EXPECT_LT (late, early) << "channel " << channel;
        // Compared sample for sample with no tolerance, so the plug-in must be deterministic from
        // a fresh start.
        EXPECT_EQ (reverb[channel], reverbAgain[channel]) << "a fresh instance plays the same";
    }
}

TEST_F (KnownGoodPlugin, FollowsAParameterEventInTheBlock)
{
    ClapInstance probe (*module, host);
    const auto* params = probe.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    // Stays invalid if no name matches, which the ASSERT below turns into a failure before the id
    // is used.
    clap_id level = CLAP_INVALID_ID;
    for (std::uint32_t index = 0; index < params->count (&probe.plugin()); ++index)
    {
        clap_param_info info{};
        params->get_info (&probe.plugin(), index, &info);
        if (std::string (info.name) == "Master level")
            level = info.id;
    }
    ASSERT_NE (level, CLAP_INVALID_ID) << "ZamVerb names its output level \"Master level\" (dB)";

    const auto length = static_cast<size_t> (rate) * seconds;
    ClapInstance::Channels impulse (2, std::vector<float> (length));
    impulse[0][0] = impulse[1][0] = 0.5f;
    ClapInstance plain (*module, host);
    const auto loud = plain.render (impulse, rate, block);
    ClapInstance turnedDown (*module, host);
    // The change comes at frame 0, together with the impulse; the plain instance gets the same
    // input without it.
    const auto quiet = turnedDown.render (impulse, rate, block, {{0, level, -30.0}});

    EXPECT_EQ (turnedDown.value (level), -30.0);
    for (size_t channel = 0; channel < 2; ++channel)
    {
        // 30 dB down is a thousandth of the energy.
        const auto ratio = energy (quiet[channel], 2400, length) / energy (loud[channel], 2400, length);
        // In energy -30 dB is 10^(-30/10) = 0.001, and the bounds allow a factor of ten either
        // way, from -20 to -40 dB. The first 50 ms are left out of both sums. Silence in both
        // renders would give 0 / 0, which fails both checks.
        EXPECT_LT (ratio, 0.01) << "channel " << channel;
        EXPECT_GT (ratio, 0.0001) << "channel " << channel;
    }
}
