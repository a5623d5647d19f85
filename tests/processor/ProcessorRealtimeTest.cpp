#include "ProcessorTestSupport.h"
#include "support/RealtimeGuard.h"
#include "support/TestSignal.h"

#include <gtest/gtest.h>

namespace
{
class ProcessorRealtime : public testing::TestWithParam<int>
{
};

// The whole block path, the real engine included, allocates and locks nothing: in every mode,
// on and off, mono and stereo, with knobs moving between blocks as automation moves them.
TEST_P (ProcessorRealtime, ProcessBlockNeitherAllocatesNorLocks)
{
    const int numChannels = GetParam();
    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    JuceRuntime runtime;
    PedalPluginProcessor processor (makeDefinition());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 512);

    auto block = TestSignal::make (numChannels, 512, TestSignal::noise (0.5f, 7));
    juce::MidiBuffer midi;

    auto& values = processor.getParameterValues();
    RealtimeGuard guard;
    for (int round = 0; round < 90; ++round)
    {
        // Raw stores stand in for the host's parameter changes, which happen on another thread.
        for (size_t knob = 0; knob < 5; ++knob)
            values[knob]->store (static_cast<float> ((round + static_cast<int> (knob)) % 10) / 9.0f);
        values[5]->store (static_cast<float> (round % 3));
        values[6]->store (round % 7 == 6 ? 0.0f : 1.0f);

        processor.processBlock (block, midi);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), numChannels);
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, ProcessorRealtime, testing::Values (1, 2),
                          [] (const auto& testCase)
                          { return std::string (testCase.param == 1 ? "Mono" : "Stereo"); });
} // namespace
