#include "definition/HalvaneDefinition.h"
#include "processor/PedalPluginProcessor.h"
#include "processor/PedalPresetFile.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A preset file's state block as the framework frames it: magic number, text length, the text
// and a zero byte, around any text at all, so that a test can hand the reader what a damaged or
// hostile file holds.
juce::MemoryBlock blockAround (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size() + 1));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock fileBytes (const juce::MemoryBlock& state)
{
    const auto bytes = PedalPresetFile::fileFor (state, "Test");
    return {bytes.data(), bytes.size()};
}

TEST (PedalPresetFileRead, GivesBackTheStateItWasMadeFrom)
{
    PedalPluginProcessor processor (makeDefinition());
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::MemoryBlock read;
    ASSERT_TRUE (PedalPresetFile::read (fileBytes (state), read).wasOk());
    EXPECT_EQ (read, state);
}

struct HostileState
{
    const char* name;
    std::string text;
};

void PrintTo (const HostileState& c, std::ostream* os)
{
    *os << c.name;
}

class PedalPresetFileRefuses : public testing::TestWithParam<HostileState>
{
};

// A preset file comes from anywhere: its state goes through the same reader as a host's saved
// state, which refuses what the processor could not take whole or the framework's XML reader
// would mishandle, where the framework's reader alone takes these.
TEST_P (PedalPresetFileRefuses, AStateTheProcessorWouldNotTake)
{
    juce::MemoryBlock read;
    const auto result = PedalPresetFile::read (fileBytes (blockAround (GetParam().text)), read);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (read.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (
    HostileStates, PedalPresetFileRefuses,
    testing::Values (
        HostileState{"internal entity",
                     R"(<!DOCTYPE STATE [<!ENTITY a "0.5">]><STATE><PARAM id="field" value="&a;"/></STATE>)"},
        HostileState{"UTF-8 lead byte at the end",
                     std::string (R"(<STATE><PARAM id="field" value="0.5"/></STATE>)") + "\xc3"},
        HostileState{"another root", R"(<OTHER><PARAM id="field" value="0.5"/></OTHER>)"}),
    [] (const testing::TestParamInfo<HostileState>& info)
    {
        std::string name = info.param.name;
        for (auto& c : name)
            if (!std::isalnum (static_cast<unsigned char> (c)))
                c = '_';
        return name;
    });
} // namespace
