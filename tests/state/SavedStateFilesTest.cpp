#include "ProcessorFixture.h"
#include "StateBytes.h"
#include "definition/HalvaneDefinition.h"

namespace
{
juce::File stateFile (const std::string& name)
{
    return juce::File (HALVANE_TEST_DATA_DIR).getChildFile ("states").getChildFile (name);
}

juce::MemoryBlock load (const std::string& name)
{
    juce::MemoryBlock block;
    stateFile (name).loadFileAsData (block);
    return block;
}
} // namespace

// States saved by version 0.3.0, kept as projects keep them: a change that cannot read them
// any more breaks old projects.
struct SavedStateFile
{
    std::string name;
    PedalSettings expected;
};

void PrintTo (const SavedStateFile& file, std::ostream* stream)
{
    *stream << file.name;
}

class SavedStateFiles : public ProcessorFixture, public ::testing::WithParamInterface<SavedStateFile>
{
protected:
    SavedStateFiles() { before.applyTo (processor); }
};

TEST_P (SavedStateFiles, IsAWellFormedBlock)
{
    const auto block = load (GetParam().name);
    ASSERT_GT (block.getSize(), 9u) << stateFile (GetParam().name).getFullPathName();
    EXPECT_EQ (StateBytes::readWord (block, 0), StateBytes::magic);
    EXPECT_EQ (StateBytes::readWord (block, 4), block.getSize() - 9);
    EXPECT_EQ (block[block.getSize() - 1], 0);
}

TEST_P (SavedStateFiles, LoadsToTheValuesItWasSavedWith)
{
    restore (load (GetParam().name));
    expectSettings (settings(), GetParam().expected);
}

TEST_P (SavedStateFiles, SavesTheSameValuesAgainAfterLoading)
{
    restore (load (GetParam().name));
    const auto resaved = save();

    PedalPluginProcessor other{makeDefinition()};
    other.setStateInformation (resaved.getData(), static_cast<int> (resaved.getSize()));
    expectSettings (PedalSettings::readFrom (other), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Version030, SavedStateFiles,
    ::testing::Values (
        SavedStateFile{"v0.3.0-default.state", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f}},
        SavedStateFile{"v0.3.0-all-changed.state", {0.25f, 0.75f, 0.1f, 0.9f, 1.0f, 2.0f, 0.0f}},
        SavedStateFile{"v0.3.0-odd-but-valid.state", {0.001f, 0.999f, 0.0f, 1.0f, 0.123f, 1.0f, 1.0f}}),
    [] (const auto& testCase)
    {
        auto name = juce::String (testCase.param.name).upToFirstOccurrenceOf (".state", false, false);
        return name.retainCharacters ("abcdefghijklmnopqrstuvwxyz").toStdString();
    });

using SavedStateFileContent = ProcessorFixture;

TEST_F (SavedStateFileContent, DefaultIsWhatANewInstanceStillSaves)
{
    EXPECT_EQ (save(), load ("v0.3.0-default.state"));
}

TEST_F (SavedStateFileContent, OddFileKeepsItsUnknownContentThroughLoadAndSave)
{
    restore (load ("v0.3.0-odd-but-valid.state"));
    const auto root = savedElement();
    ASSERT_NE (root, nullptr);
    EXPECT_NE (root->getChildByAttribute ("id", "ghost"), nullptr);
    EXPECT_NE (root->getChildByName ("EXTRA"), nullptr);
}
