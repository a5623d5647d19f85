#include "ProcessorTestSupport.h"
#include "RecordingEngine.h"

#include <gtest/gtest.h>

namespace
{
class HalvaneProcessor : public ::testing::Test
{
protected:
    JuceRuntime runtime;
    PedalPluginProcessor processor{makeDefinition()};
};

TEST_F (HalvaneProcessor, OffersTheSevenParametersInOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float plainDefault;
        float normalisedDefault;
        int steps;
    };
    const int continuous =
        juce::AudioProcessor::getDefaultNumParameterSteps(); // knobs step inside their range
    const Expected expected[] = {
        {"field", "Field", 0.5f, 0.5f, continuous}, {"current", "Current", 0.5f, 0.5f, continuous},
        {"flux", "Flux", 0.5f, 0.5f, continuous},   {"induction", "Induction", 0.5f, 0.5f, continuous},
        {"mix", "Mix", 0.5f, 0.5f, continuous},     {"mode", "Mode", 0.0f, 0.0f, 3},
        {"active", "Active", 1.0f, 1.0f, 2}};

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 7);
    for (int i = 0; i < 7; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getDefaultValue(), expected[i].normalisedDefault) << expected[i].id;
        EXPECT_EQ (p->convertFrom0to1 (p->getValue()), expected[i].plainDefault) << expected[i].id;
        EXPECT_EQ (p->getNumSteps(), expected[i].steps) << expected[i].id;
        EXPECT_TRUE (p->isAutomatable());
    }
    EXPECT_EQ (parameter (processor, "mode").getCurrentValueAsText(), "Coil");
}

TEST_F (HalvaneProcessor, ValuePointersFollowTheirParameters)
{
    const auto& values = processor.getParameterValues();
    ASSERT_EQ (values.size(), 7u);
    const char* ids[] = {"field", "current", "flux", "induction", "mix", "mode", "active"};
    const float newValues[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 2.0f, 0.0f};

    for (size_t i = 0; i < 7; ++i)
    {
        ASSERT_NE (values[i], nullptr);
        EXPECT_EQ (values[i], processor.apvts.getRawParameterValue (ids[i]));
        setPlain (processor, ids[i], newValues[i]);
        EXPECT_NEAR (values[i]->load(), newValues[i], 1e-6f) << ids[i];
    }
    EXPECT_EQ (processor.getActiveValue(), values[6]);
}

TEST_F (HalvaneProcessor, AnswersTheHostsQuestions)
{
    EXPECT_EQ (processor.getName(), "Halvane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

struct ActiveIdCase
{
    const char* activeId;
    bool hasActiveValue;
};

class ActiveParameterId : public ::testing::TestWithParam<ActiveIdCase>
{
};

TEST_P (ActiveParameterId, NamesTheSwitchOrLeavesThePedalAlwaysOn)
{
    JuceRuntime runtime;
    EngineLog log;
    auto definition = definitionWithEngine (RecordingEngine::factoryFor (log));
    definition.activeParameterId = GetParam().activeId;
    PedalPluginProcessor processor (std::move (definition));
    EXPECT_EQ (processor.getActiveValue() != nullptr, GetParam().hasActiveValue);
}

INSTANTIATE_TEST_SUITE_P (Ids, ActiveParameterId,
                          ::testing::Values (ActiveIdCase{"active", true}, ActiveIdCase{"", false},
                                             ActiveIdCase{"missing", false}));

// An empty factory makes construction throw; the parameters and state built before it are
// released again (the sanitizer configuration checks that nothing leaks).
TEST (ProcessorFailure, AnEmptyEngineFactoryThrowsOutOfConstruction)
{
    JuceRuntime runtime;
    auto definition = makeDefinition();
    definition.createDSP = nullptr;
    EXPECT_THROW (PedalPluginProcessor processor (std::move (definition)), std::bad_function_call);
    EXPECT_THROW (delete new PedalPluginProcessor (definitionWithEngine ({})), std::bad_function_call);
}
} // namespace
