#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class PluginModule;

// One way of playing the built module for its sound print: a mode, fully wet, mono or stereo,
// over a test signal whose bits are the same on every system. The bundle's sound test checks
// what these play against tests/data/bundle-sound.txt, which make_bundle_sound_prints writes.
struct BundleSoundCase
{
    const char* mode;
    double modeValue; // normalised: the lever's three positions
    int numChannels;

    static const std::vector<BundleSoundCase>& all();

    std::string name() const;                        // "coil-stereo"
    std::string keyOfChannel (size_t channel) const; // "coil-stereo/1"

    // A second and a half of three partials over a little noise, a different mix on each side.
    std::vector<std::vector<float>> testSignal() const;

    // The test signal played through a fresh instance of the module.
    std::vector<std::vector<float>> playThrough (PluginModule& module) const;

    // FNV-1a over the bits of every sample: equal digests, equal sound.
    static uint64_t digestOf (const std::vector<float>& samples);
};

void PrintTo (const BundleSoundCase& soundCase, std::ostream* out);
