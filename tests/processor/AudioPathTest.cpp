#include "ProcessorTestSupport.h"
#include "RecordingEngine.h"

#include "support/BitIdentical.h"
#include "support/PedalSettings.h"
#include "support/TestSignal.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> noise (int channels, int samples)
{
    return TestSignal::make (channels, samples, TestSignal::noise (1.0f, 42));
}

class AudioPath : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (44100.0, 256); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    JuceRuntime runtime;
    EngineLog log;
    PedalPluginProcessor processor{definitionWithEngine (RecordingEngine::factoryFor (log))};
};

TEST_F (AudioPath, PrepareHandsTheRateToTheEngineAndReportsNoLatency)
{
    EXPECT_EQ (log.calls, std::vector<std::string>{"prepare"});
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (AudioPath, ActiveBlocksHandOverAllSevenValuesInOrderThenProcess)
{
    setPlain (processor, "field", 0.25f);
    setPlain (processor, "mode", 2.0f);
    log = {};

    auto buffer = noise (2, 128);
    process (buffer);

    const std::vector<std::string> expected{"set 0", "set 1", "set 2", "set 3",
                                            "set 4", "set 5", "set 6", "process"};
    EXPECT_EQ (log.calls, expected);
    EXPECT_EQ (log.values, PedalSettings().with ("field", 0.25f).with ("mode", 2.0f).inParameterOrder());
    EXPECT_EQ (log.processedSizes, std::vector<int>{128});
}

TEST_F (AudioPath, AnEmptyBlockStillHandsOverTheValues)
{
    log = {};
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    EXPECT_EQ (log.calls.size(), 8u);
    EXPECT_EQ (log.processedSizes, std::vector<int>{0});
}

TEST_F (AudioPath, SwitchedOffTheBlockLeavesBitForBitAndTheEngineIsNotCalled)
{
    setPlain (processor, "active", 0.0f);
    log = {};

    for (int channels : {1, 2})
    {
        auto buffer = noise (channels, 333);
        const auto input = buffer;
        process (buffer);
        EXPECT_TRUE (bitIdentical (buffer, input)) << channels << " channels";
    }
    EXPECT_TRUE (log.calls.empty());

    setPlain (processor, "active", 1.0f);
    auto buffer = noise (2, 16);
    process (buffer);
    EXPECT_EQ (log.calls.back(), "process") << "switching on resumes at the next block";
}

TEST (AudioPathWithoutSwitch, ADefinitionWithoutActiveParameterAlwaysProcesses)
{
    JuceRuntime runtime;
    for (const char* activeId : {"", "missing"})
    {
        EngineLog log;
        auto processor = recordingProcessor (log, [activeId] (auto& definition)
                                             { definition.activeParameterId = activeId; });
        EXPECT_EQ (processor->getActiveValue(), nullptr);
        processor->prepareToPlay (48000.0, 64);
        setPlain (*processor, "active", 0.0f);

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        EXPECT_EQ (log.calls.back(), "process") << "active id '" << activeId << "'";
    }
}

// The real engine behind the switch: a hard cut from processed to dry at the block boundary.
TEST (AudioPathWithEngine, SwitchingOffCutsToTheDrySignalAtTheNextBlock)
{
    JuceRuntime runtime;
    PedalPluginProcessor processor (makeDefinition());
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    auto on = noise (2, 512);
    const auto onInput = on;
    processor.processBlock (on, midi);
    EXPECT_FALSE (bitIdentical (on, onInput));

    setPlain (processor, "active", 0.0f);
    auto off = noise (2, 512);
    const auto offInput = off;
    processor.processBlock (off, midi);
    EXPECT_TRUE (bitIdentical (off, offInput));
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool stereoOnly;
    bool accepted;
};

class BusLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (BusLayouts, AreAcceptedOnlyMonoToMonoOrStereoToStereo)
{
    JuceRuntime runtime;
    EngineLog log;
    const auto processor =
        recordingProcessor (log, [] (auto& definition) { definition.stereoOnly = GetParam().stereoOnly; });

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);
    EXPECT_EQ (processor->checkBusesLayoutSupported (layout), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P (Table, BusLayouts,
                          ::testing::Values (LayoutCase{"MonoMono", juce::AudioChannelSet::mono(),
                                                        juce::AudioChannelSet::mono(), false, true},
                                             LayoutCase{"StereoStereo", juce::AudioChannelSet::stereo(),
                                                        juce::AudioChannelSet::stereo(), false, true},
                                             LayoutCase{"MonoStereo", juce::AudioChannelSet::mono(),
                                                        juce::AudioChannelSet::stereo(), false, false},
                                             LayoutCase{"StereoMono", juce::AudioChannelSet::stereo(),
                                                        juce::AudioChannelSet::mono(), false, false},
                                             LayoutCase{"DisabledInput", juce::AudioChannelSet::disabled(),
                                                        juce::AudioChannelSet::stereo(), false, false},
                                             LayoutCase{"FiveOne", juce::AudioChannelSet::create5point1(),
                                                        juce::AudioChannelSet::create5point1(), false, false},
                                             LayoutCase{"StereoOnlyMono", juce::AudioChannelSet::mono(),
                                                        juce::AudioChannelSet::mono(), true, false},
                                             LayoutCase{"StereoOnlyStereo", juce::AudioChannelSet::stereo(),
                                                        juce::AudioChannelSet::stereo(), true, true}),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
