#pragma once

#include "SoundPrint.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The bundle's sound prints as tests/data/bundle-sound.txt holds them: per case and channel, a
// digest of every sample's bits and the sound print. make_bundle_sound_prints writes the whole
// file; the tests only read it, and a key given twice or a line that cannot be read is a problem
// they report, never a line that silently wins.
class SoundPrintTable
{
public:
    struct Entry
    {
        uint64_t digest = 0;
        SoundPrint print;
    };

    static SoundPrintTable read (const std::string& path);

    void add (const std::string& key, uint64_t digest, const SoundPrint& print);

    // The whole file, its header included; false if it could not be written.
    bool write (const std::string& path) const;

    const Entry* find (const std::string& key) const;
    std::vector<std::string> keys() const;
    const std::vector<std::string>& problems() const { return problemList; }

private:
    std::vector<std::pair<std::string, Entry>> entries; // in the file's order
    std::vector<std::string> problemList;
};
