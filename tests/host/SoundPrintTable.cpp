/*
 * Keeps sound prints by key and moves them to and from a text file, one line per entry in the
 * order added. Reading does not stop at a bad line: it notes the problem, leaves that line out and
 * goes on, so a caller must look at the problems before relying on the entries. The writer and the
 * reader share one field order, and have to change together.
 */
#include "SoundPrintTable.h"

#include "NativePath.h"

#include <fstream>
#include <iomanip>
#include <sstream>

namespace
{
const char* const header =
    "# What the Linux build's Halvane.vst3 plays, fully wet, for tests/host/BundleSoundTest.cpp.\n"
    "# Case/channel, a digest of every sample's bits (FNV-1a, 64 bits), then the sound print: the RMS\n"
    "# level in dB and the level in dB of each octave band of one Blackman-Harris-windowed 65536-point\n"
    "# spectrum, the top octave below half the sample rate first. Written whole by\n"
    "# make_bundle_sound_prints (tests/host), only after a change that is meant to change the sound.\n";
} // namespace

SoundPrintTable SoundPrintTable::read (const std::string& path)
{
    SoundPrintTable table;
    std::ifstream in (nativePath (path));
    if (!in)
    {
        table.problemList.push_back ("cannot open " + path);
        return table;
    }

    std::string line;
    for (int lineNumber = 1; std::getline (in, line); ++lineNumber)
    {
        // Skipped lines still count, so a reported number is the line's place in the file.
        if (line.empty() || line.front() == '#')
            continue;

        std::istringstream fields (line);
        std::string key;
        Entry entry;
        // Fields are split at white space, so a key must not contain any. Only the digest is
        // hexadecimal; the stream has to return to decimal for the levels.
        fields >> key >> std::hex >> entry.digest >> std::dec >> entry.print.rmsDecibels;
        for (auto& band : entry.print.bandDecibels)
            fields >> band;

        std::string rest;
        // A missing or unreadable field sets fail; if all were read, anything left over is an
        // error too.
        if (fields.fail() || (fields >> rest))
            table.problemList.push_back ("line " + std::to_string (lineNumber) +
                                         " is not a key, a digest and " +
                                         std::to_string (1 + SoundPrint::numBands) + " levels: " + line);
        else if (table.find (key) != nullptr)
            table.problemList.push_back ("line " + std::to_string (lineNumber) + " gives " + key + " again");
        else
            table.entries.emplace_back (key, entry);
    }

    return table;
}

void SoundPrintTable::add (const std::string& key, uint64_t digest, const SoundPrint& print)
{
    // Does not look for the key first: a key added twice is written twice, and read then reports
    // the second.
    entries.emplace_back (key, Entry{digest, print});
}

bool SoundPrintTable::write (const std::string& path) const
{
    std::ofstream out (nativePath (path), std::ios::trunc);
    out << header;
    for (const auto& [key, entry] : entries)
    {
        // The width holds for the digest alone, while fixed and the three decimals stay set for
        // the bands below.
        out << key << ' ' << std::hex << std::setw (16) << std::setfill ('0') << entry.digest << std::dec
            << std::fixed << std::setprecision (3) << ' ' << entry.print.rmsDecibels;
        for (const auto band : entry.print.bandDecibels)
            out << ' ' << band;
        out << '\n';
    }
    // Closing flushes the buffer, so a write that fails only then still shows in the result.
    out.close();
    return static_cast<bool> (out);
}

const SoundPrintTable::Entry* SoundPrintTable::find (const std::string& key) const
{
    // The pointer returned leads into the vector, so a later add can make it invalid.
    for (const auto& [entryKey, entry] : entries)
        if (entryKey == key)
            return &entry;
    return nullptr;
}

std::vector<std::string> SoundPrintTable::keys() const
{
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back (entry.first);
    return result;
}
