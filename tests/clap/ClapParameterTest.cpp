/*
 * Checks the plug-in's parameters as a host sees them: their description, their texts and their
 * changes through flush. One table of expected values feeds the first two tests, the second of
 * which also takes its texts from a PedalPluginProcessor built beside the instance. The third
 * sends good and bad events through flush, reads the values back and carries them to a second
 * instance by way of a saved state.
 */
#include "HalvaneClap.h"

#include "definition/HalvaneDefinition.h"
#include "processor/PedalPluginProcessor.h"

#include <clap/ext/params.h>

#include <cmath>

namespace
{
// One row of what get_info should report, with textId as the key of the same parameter in the
// processor's own tree.
struct ExpectedParameter
{
    clap_id id;
    const char* textId;
    const char* name;
    double minimum, maximum, defaultValue;
    clap_param_info_flags flags;
};

constexpr clap_param_info_flags knob = CLAP_PARAM_IS_AUTOMATABLE;
constexpr clap_param_info_flags toggle = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED;
// Builds on toggle, so a choice is automatable and stepped as well as an enum.
constexpr clap_param_info_flags choice = toggle | CLAP_PARAM_IS_ENUM;

// The order matters: a row's position is the index at which the plug-in must report that
// parameter.
const ExpectedParameter expectedParameters[] = {
    {HalvaneClapIds::field, "field", "Field", 0, 1, 0.5, knob},
    {HalvaneClapIds::current, "current", "Current", 0, 1, 0.5, knob},
    {HalvaneClapIds::flux, "flux", "Flux", 0, 1, 0.5, knob},
    {HalvaneClapIds::induction, "induction", "Induction", 0, 1, 0.5, knob},
    {HalvaneClapIds::mix, "mix", "Mix", 0, 1, 0.5, knob},
    {HalvaneClapIds::mode, "mode", "Mode", 0, 2, 0, choice},
    {HalvaneClapIds::active, "active", "Active", 0, 1, 1, toggle},
};
} // namespace

TEST_F (HalvaneClap, ParametersAreThePedalsSevenInPlainUnitsWithFixedIds)
{
    auto instance = makeInstance();
    const auto& plugin = instance->plugin();
    const auto* params = instance->extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    // An assertion and not an expectation, since the loop below takes every row's index to exist.
    ASSERT_EQ (params->count (&plugin), std::size (expectedParameters)) << "seven parameters, no bypass";

    for (std::uint32_t index = 0; index < std::size (expectedParameters); ++index)
    {
        const auto& want = expectedParameters[index];
        clap_param_info info{};
        ASSERT_TRUE (params->get_info (&plugin, index, &info));
        EXPECT_EQ (info.id, want.id) << want.name;
        EXPECT_STREQ (info.name, want.name);
        EXPECT_EQ (info.min_value, want.minimum) << want.name;
        EXPECT_EQ (info.max_value, want.maximum) << want.name;
        EXPECT_EQ (info.default_value, want.defaultValue) << want.name;
        // The whole flag word is compared, so an extra flag fails as surely as a missing one.
        EXPECT_EQ (info.flags, want.flags) << want.name;
        EXPECT_EQ (info.flags & CLAP_PARAM_IS_BYPASS, 0u);
        // A new instance must also stand at the default it reports, not just name it.
        EXPECT_EQ (instance->value (info.id), want.defaultValue) << want.name;
    }
    clap_param_info info{};
    // The index one past the last, 7 for seven rows, must be refused.
    EXPECT_FALSE (
        params->get_info (&plugin, static_cast<std::uint32_t> (std::size (expectedParameters)), &info));
    double value = 0.0;
    EXPECT_FALSE (params->get_value (&plugin, 4711, &value));
}

TEST_F (HalvaneClap, ValueTextsAreTheVst3sAndParseBackToTheSameValue)
{
    // Declared first so that the JUCE framework is up before the processor is made and goes down
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    PedalPluginProcessor reference (makeDefinition());
    auto instance = makeInstance();
    const auto& plugin = instance->plugin();
    const auto* params = instance->extension<clap_plugin_params> (CLAP_EXT_PARAMS);

    for (const auto& want : expectedParameters)
    {
        auto* parameter = reference.apvts.getParameter (want.textId);
        // A stepped parameter is tried at each of its whole values, which works because its
        // minimum is 0: mode gives 0, 1 and 2. A knob is tried at 21 points, so step 7 of 20 is
        // 0.35.
        const int steps = want.flags & CLAP_PARAM_IS_STEPPED ? static_cast<int> (want.maximum) : 20;
        for (int step = 0; step <= steps; ++step)
        {
            const double plain = want.minimum + (want.maximum - want.minimum) * step / steps;
            char text[CLAP_NAME_SIZE] = {};
            ASSERT_TRUE (params->value_to_text (&plugin, want.id, plain, text, sizeof (text))) << want.name;
            // The VST3 wrapper shows the parameter's text for its normalised value.
            EXPECT_EQ (juce::String (text), parameter->getText (parameter->convertTo0to1 ((float)plain), 128))
                << want.name << " at " << plain;
            // Lies outside every parameter's range, so a text_to_value that returns true without
            // writing a result cannot pass, not even where 0 is expected.
            double parsed = -1.0;
            ASSERT_TRUE (params->text_to_value (&plugin, want.id, text, &parsed)) << want.name << " " << text;
            EXPECT_NEAR (parsed, plain, 0.0005) << want.name << " from \"" << text << "\"";
        }
    }

    char text[CLAP_NAME_SIZE] = {};
    EXPECT_FALSE (params->value_to_text (&plugin, 4711, 0.5, text, sizeof (text)));
    EXPECT_FALSE (params->value_to_text (&plugin, HalvaneClapIds::field, std::nan (""), text, sizeof (text)));
    double parsed = 0.0;
    EXPECT_FALSE (params->text_to_value (&plugin, 4711, "0.5", &parsed));
    ASSERT_TRUE (params->text_to_value (&plugin, HalvaneClapIds::mode, "Generator", &parsed));
    EXPECT_EQ (parsed, 2.0);
    // parsed still holds 2 from the mode above, so the 0 expected next has to be written by this
    // call.
    ASSERT_TRUE (params->text_to_value (&plugin, HalvaneClapIds::active, "Off", &parsed));
    EXPECT_EQ (parsed, 0.0);
}

TEST_F (HalvaneClap, FlushWhileStoppedAppliesEventsAndIgnoresBadOnes)
{
    auto instance = makeInstance();
    const auto& plugin = instance->plugin();
    const auto* params = instance->extension<clap_plugin_params> (CLAP_EXT_PARAMS);

    // All events go in one flush, so a bad one must not keep those around it from being handled.
    // No block is processed in this test: flush alone has to apply them.
    ClapEvents events;
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::field, 0.25));
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::mode, 7.0));          // clamped to Generator
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::flux, -3.0));         // clamped to 0
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::mix, std::nan (""))); // ignored
    events.add (ClapEvents::parameterChange (0, 4711, 1.0));                          // unknown: ignored
    auto foreign = ClapEvents::parameterChange (0, HalvaneClapIds::current, 0.9);
    foreign.header.space_id = 77; // another event space: not a parameter change
    events.add (foreign);
    params->flush (&plugin, events.input(), events.output());

    EXPECT_NEAR (instance->value (HalvaneClapIds::field), 0.25, 1e-6);
    EXPECT_EQ (instance->value (HalvaneClapIds::mode), 2.0);
    EXPECT_EQ (instance->value (HalvaneClapIds::flux), 0.0);
    // Mix and current still show their default of 0.5. For current that proves the foreign event's
    // 0.9 was not taken.
    EXPECT_EQ (instance->value (HalvaneClapIds::mix), 0.5);
    EXPECT_EQ (instance->value (HalvaneClapIds::current), 0.5);

    // And a state saved now carries the flushed values, in a fresh instance too.
    const auto saved = instance->saveState();
    ASSERT_TRUE (saved.has_value());
    auto fresh = makeInstance();
    ASSERT_TRUE (fresh->loadState (*saved));
    // Field, mode and flux now differ from their defaults, so a load that did nothing would fail
    // here.
    EXPECT_EQ (fresh->values(), instance->values());
}
