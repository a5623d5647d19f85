// A digest of every output sample over a grid of renders (each mode, Induction at rest at several
// values, low to high sample rates, one-sample to long blocks, the other knobs moving from block
// to block), against the committed digests: what a change to the engine's cost alone must leave as
// it is, bit for bit, where the golden renders cover one scenario each.
#include "engine/HalvaneDSP.h"
#include "support/TestSignal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct GridRow
{
    int mode;
    float induction;
    double sampleRate;
    int blockLength;

    std::string key() const
    {
        std::ostringstream out;
        out << mode << ' ' << induction << ' ' << sampleRate << ' ' << blockLength;
        return out.str();
    }
};

std::vector<GridRow> gridRows()
{
    std::vector<GridRow> rows;
    for (const int mode : {0, 1, 2})
        for (const float induction : {0.0f, 0.3f, 0.6f, 1.0f})
            for (const double sampleRate : {8000.0, 44100.0, 96000.0})
                for (const int blockLength : {1, 61, 512})
                    rows.push_back ({mode, induction, sampleRate, blockLength});
    return rows;
}

// A triangle between 0 and 1 with the given period in frames, in plain float arithmetic.
float triangle (int frame, int period)
{
    const float phase = static_cast<float> (frame % period) / static_cast<float> (period);
    return phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
}

// FNV-1a over the bits of every sample, frame by frame.
struct SampleDigest
{
    uint64_t value = 14695981039346656037ull;

    void add (float sample)
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

// Half a second: Field, Current, Flux and Mix sweep at their own periods, Induction moves a
// little around the row's value, and the input swings from silence to a loud drive of the core.
uint64_t digestOfRender (const GridRow& row)
{
    HalvaneDSP engine;
    engine.prepare (row.sampleRate);
    const int frames = static_cast<int> (row.sampleRate / 2.0);
    const auto music = TestSignal::music (row.sampleRate);
    SampleDigest digest;
    for (int start = 0; start < frames; start += row.blockLength)
    {
        const int length = std::min (row.blockLength, frames - start);
        engine.setParameter (HalvaneDSP::fieldIndex, triangle (start, 3001));
        engine.setParameter (HalvaneDSP::currentIndex, triangle (start, 4999));
        engine.setParameter (HalvaneDSP::fluxIndex, triangle (start, 2203));
        engine.setParameter (
            HalvaneDSP::inductionIndex,
            juce::jlimit (0.0f, 1.0f, row.induction + 0.1f * triangle (start, 1777) - 0.05f));
        engine.setParameter (HalvaneDSP::mixIndex, 0.2f + 0.8f * triangle (start, 3533));
        engine.setParameter (HalvaneDSP::modeIndex, static_cast<float> (row.mode));
        engine.setParameter (HalvaneDSP::activeIndex, 1.0f);
        const float gain = 4.0f * triangle (start, 2600);
        auto block = TestSignal::make (2, length, [&] (int c, int i) { return gain * music (c, start + i); });
        engine.process (block);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                digest.add (block.getSample (c, i));
    }
    return digest.value;
}

std::map<std::string, std::string> committedDigests()
{
    std::map<std::string, std::string> digests;
    std::ifstream file (std::string (HALVANE_TEST_DATA_DIR) + "/render-grid-digests.txt");
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const auto split = line.rfind (' ');
        digests[line.substr (0, split)] = line.substr (split + 1);
    }
    return digests;
}

TEST (RenderGrid, EveryRenderGivesTheCommittedDigest)
{
    const auto committed = committedDigests();
    std::ostringstream table;
    int differing = 0;
    for (const auto& row : gridRows())
    {
        std::ostringstream digest;
        digest << std::hex << digestOfRender (row);
        table << row.key() << ' ' << digest.str() << '\n';
        const auto found = committed.find (row.key());
        if (found == committed.end())
            ++differing;
        else if (found->second != digest.str())
        {
            ADD_FAILURE() << "mode, induction, rate, block " << row.key() << ": digest " << digest.str()
                          << ", committed " << found->second;
            ++differing;
        }
    }
    EXPECT_EQ (committed.size(), gridRows().size())
        << "tests/data/render-grid-digests.txt lacks rows or has others (mode, induction, rate, block)";
    EXPECT_EQ (differing, 0) << "this build's digests, in the file's format:\n" << table.str();
}
} // namespace
