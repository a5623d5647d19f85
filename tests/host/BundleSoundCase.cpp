/*
 * Turns one table entry into sound: the entry's mode value and a full wet mix are set on a new
 * plug-in instance, and the test signal is then processed in place by it. Each channel gets a key
 * of its own, and digestOf folds one channel's samples into 64 bits for an exact comparison.
 */
#include "BundleSoundCase.h"

#include "BundleInstance.h"
#include "PortableSignal.h"

#include <cstring>

const std::vector<BundleSoundCase>& BundleSoundCase::all()
{
    static const std::vector<BundleSoundCase> cases = {
        {"coil", 0.0, 1},   {"coil", 0.0, 2},      {"dynamo", 0.5, 1},
        {"dynamo", 0.5, 2}, {"generator", 1.0, 1}, {"generator", 1.0, 2},
    };
    return cases;
}

std::string BundleSoundCase::name() const
{
    return std::string (mode) + (numChannels == 1 ? "-mono" : "-stereo");
}

std::string BundleSoundCase::keyOfChannel (size_t channel) const
{
    return name() + "/" + std::to_string (channel);
}

std::vector<std::vector<float>> BundleSoundCase::testSignal() const
{
    return PortableSignal::partialsOverNoise (numChannels, BundleInstance::sampleRate);
}

std::vector<std::vector<float>> BundleSoundCase::playThrough (PluginModule& module) const
{
    BundleInstance instance (module);
    instance.setParameters ({{u"Mode", modeValue}, {u"Mix", 1.0}});
    auto channels = testSignal();
    instance.process (channels);
    return channels;
}

uint64_t BundleSoundCase::digestOf (const std::vector<float>& samples)
{
    uint64_t digest = 0xcbf29ce484222325u;
    for (const float sample : samples)
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            // Shifting takes the lowest byte first whatever the byte order in memory: 1.0f, bits
            // 0x3f800000, goes in as 00, 00, 80, 3f.
            digest ^= (bits >> (8 * byte)) & 0xffu;
            digest *= 0x100000001b3u;
        }
    }
    return digest;
}

void PrintTo (const BundleSoundCase& soundCase, std::ostream* out)
{
    *out << soundCase.name();
}
