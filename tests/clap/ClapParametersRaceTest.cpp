// The host's value survives the main thread publishing an earlier one while the audio thread
// sets a newer: ClapParameters itself, with the moment of the race made to happen on purpose.
#include "clap/ClapParameters.h"

#include "definition/HalvaneDefinition.h"
#include "processor/PedalPluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** Runs its action the first time the tree it listens to changes, before the processor's own
    listener on the state's root hears of it: the audio thread's event at the worst moment. */
struct AtTheTreesChange final : juce::ValueTree::Listener
{
    std::function<void()> action;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        if (auto once = std::exchange (action, nullptr))
            once();
    }
};
} // namespace

TEST (ClapParameters, AHostValueSetWhileAnEarlierOneIsPublishedIsNotLost)
{
    juce::ScopedJuceInitialiser_GUI framework;
    PedalPluginProcessor processor (makeDefinition());
    ClapParameters parameters (processor);
    const auto field = ClapParameters::idFor ("field");
    const auto index = parameters.indexOf (field);
    ASSERT_GE (index, 0);

    // The parameter's child tree, whose listeners are called before those of the state's root.
    auto child = processor.apvts.state.getChildWithProperty ("id", "field");
    ASSERT_TRUE (child.isValid());
    AtTheTreesChange audioThread;
    audioThread.action = [&] { ASSERT_TRUE (parameters.setFromHost (field, 0.75)); };
    child.addListener (&audioThread);

    ASSERT_TRUE (parameters.setFromHost (field, 0.25));
    parameters.publishChangesFromAudio(); // the audio thread sets 0.75 as 0.25 reaches the tree
    ASSERT_EQ (audioThread.action, nullptr) << "the audio thread's event came";
    parameters.publishChangesFromAudio(); // the 0.75 the audio thread marked
    child.removeListener (&audioThread);

    double value = 0.0;
    ASSERT_TRUE (parameters.plainValue (field, value));
    EXPECT_NEAR (value, 0.75, 1e-6) << "the host's last value is the one the audio path reads";
    EXPECT_NEAR (parameters.parameterAt (index).convertFrom0to1 (parameters.parameterAt (index).getValue()),
                 0.75, 1e-6);
    EXPECT_NEAR (static_cast<double> (child.getProperty ("value")), 0.75, 1e-6) << "and the state saves";
}
