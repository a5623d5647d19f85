#include "ParameterChangeRecorder.h"
#include "ProcessorFixture.h"
#include "StateBytes.h"

#include <functional>
#include <set>

namespace
{
// What the restored blocks carry: every value different from the starting point.
const PedalSettings payload{0.25f, 0.75f, 0.1f, 0.9f, 1.0f, 2.0f, 0.0f};

juce::String entry (const char* id, const char* value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

juce::String stateOf (const juce::String& entries)
{
    return "<STATE>" + entries + "</STATE>";
}

// The payload's entries in ascending order of ID, one replaced or left out: how the content cases
// are told apart.
juce::String payloadEntriesWith (const char* replacedId, const juce::String& replacement)
{
    auto ids = PedalSettings::ids();
    ids.sort (false);
    juce::String text;
    for (const auto& id : ids)
        text +=
            id == replacedId ? replacement : entry (id.toRawUTF8(), juce::String (payload[id]).toRawUTF8());
    return text;
}

PedalSettings payloadWith (std::function<void (PedalSettings&)> change)
{
    auto settings = payload;
    change (settings);
    return settings;
}
} // namespace

class StateRestore : public ProcessorFixture
{
protected:
    StateRestore() { before.applyTo (processor); }
};

TEST_F (StateRestore, SaveChangeRestoreBringsEveryValueBackAndTellsTheHost)
{
    const auto saved = save();
    payload.applyTo (processor);
    ParameterChangeRecorder host (processor);

    restore (saved);

    expectSettings (settings(), before);
    const auto values = before.inParameterOrder();
    ASSERT_EQ (host.changes().size(), values.size());
    for (int i = 0; i < static_cast<int> (values.size()); ++i)
    {
        const auto* parameter = processor.getParameters()[i];
        ASSERT_EQ (host.changes().count (i), 1u) << PedalSettings::ids()[i];
        EXPECT_FLOAT_EQ (parameter->getValue(), host.changes().at (i)) << PedalSettings::ids()[i];
    }
}

TEST_F (StateRestore, RestoringTheSameValuesTellsTheHostNothing)
{
    const auto saved = save();
    ParameterChangeRecorder host (processor);

    restore (saved);

    expectSettings (settings(), before);
    EXPECT_TRUE (host.changes().empty());
}

namespace
{
// Blocks that must be ignored as a whole.
struct RejectedBlock
{
    std::string name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> make;
};

void PrintTo (const RejectedBlock& block, std::ostream* stream)
{
    *stream << block.name;
}
} // namespace

class StateRestoreRejects : public StateRestore, public ::testing::WithParamInterface<RejectedBlock>
{
};

TEST_P (StateRestoreRejects, LeavesEveryParameterAsItWasAndTellsTheHostNothing)
{
    const auto valid = StateBytes::wrapElement (payload.toStateElement());
    ParameterChangeRecorder host (processor);

    restore (GetParam().make (valid));

    expectSettings (settings(), before);
    EXPECT_TRUE (host.changes().empty());
}

TEST_F (StateRestore, TheUncorruptedBlockOfTheRejectionCasesIsAccepted)
{
    restore (StateBytes::wrapElement (payload.toStateElement()));
    expectSettings (settings(), payload);
}

std::vector<RejectedBlock> rejectedBlocks()
{
    std::vector<RejectedBlock> cases;
    for (size_t size = 0; size <= 8; ++size)
        cases.push_back ({"First" + std::to_string (size) + "Bytes", [size] (const juce::MemoryBlock& valid)
                          { return StateBytes::prefix (valid, size); }});

    const auto withWord = [] (size_t offset, std::uint32_t word)
    {
        return [offset, word] (const juce::MemoryBlock& valid)
        {
            auto block = valid;
            StateBytes::writeWord (block, offset, word);
            return block;
        };
    };

    cases.push_back ({"OtherMagic", withWord (0, 0x21324357)});
    cases.push_back ({"MagicInBigEndianOrder", withWord (0, 0x56433221)});
    cases.push_back ({"ZeroLengthField", withWord (4, 0)});
    cases.push_back ({"NegativeLengthField", withWord (4, 0x80000000u)});
    cases.push_back ({"OtherRootName", [] (const juce::MemoryBlock&)
                      { return StateBytes::wrapElement (payload.toStateElement ("PRESET")); }});
    cases.push_back ({"RootNameThatOnlyStartsLikeState", [] (const juce::MemoryBlock&)
                      { return StateBytes::wrapElement (payload.toStateElement ("STATES")); }});
    cases.push_back ({"CutShort", [] (const juce::MemoryBlock& valid)
                      { return StateBytes::prefix (valid, valid.getSize() - 30); }});
    cases.push_back ({"LengthFieldCutsTheText", [] (const juce::MemoryBlock& valid)
                      {
                          auto block = valid;
                          StateBytes::writeWord (block, 4, static_cast<std::uint32_t> (valid.getSize() - 40));
                          return block;
                      }});
    cases.push_back (
        {"NotXml", [] (const juce::MemoryBlock&) { return StateBytes::wrap ("field=0.25 mix=1"); }});
    cases.push_back ({"EmptyText", [] (const juce::MemoryBlock&) { return StateBytes::wrap (" ", 1); }});
    cases.push_back ({"TextCutInsideAMultiByteCharacter", [] (const juce::MemoryBlock&)
                      {
                          const auto text =
                              StateBytes::declaration + " " +
                              payload.toStateElement().replace (
                                  "<STATE>", "<STATE note=\"" + juce::String::fromUTF8 ("\xc3\xa9") + "\">");
                          const auto cut = text.toStdString().find ('\xc3') + 1;
                          return StateBytes::wrap (text, static_cast<std::uint32_t> (cut));
                      }});
    cases.push_back ({"TextThatIsNotUtf8", [] (const juce::MemoryBlock&)
                      {
                          auto block = StateBytes::wrapElement (
                              payload.toStateElement().replace ("<STATE>", "<STATE note=\"xx\">"));
                          const auto at = StateBytes::textOf (block).indexOf ("xx");
                          block[static_cast<size_t> (8 + at)] = static_cast<char> (0xff);
                          return block;
                      }});
    cases.push_back ({"LeadBytesWithoutContinuationBytes", [] (const juce::MemoryBlock&)
                      {
                          // Each pair spells a value in range, but neither byte is a continuation.
                          auto block = StateBytes::wrapElement (
                              payload.toStateElement().replace ("<STATE>", "<STATE note=\"xxxx\">"));
                          const auto at = StateBytes::textOf (block).indexOf ("xxxx");
                          for (int i = 0; i < 4; ++i)
                              block[static_cast<size_t> (8 + at + i)] = static_cast<char> (0xc7);
                          return block;
                      }});
    cases.push_back ({"InstructionFollowedByTextInsideTheRoot", [] (const juce::MemoryBlock&)
                      {
                          return StateBytes::wrapElement (
                              payload.toStateElement().replace ("</STATE>", " <?note keep?>text</STATE>"));
                      }});
    cases.push_back ({"RepeatedAttribute", [] (const juce::MemoryBlock&)
                      {
                          return StateBytes::wrapElement (payload.toStateElement().replace (
                              "<PARAM id=\"mix\"", "<PARAM value=\"0.3\" id=\"mix\""));
                      }});
    return cases;
}

INSTANTIATE_TEST_SUITE_P (BadBlocks, StateRestoreRejects, ::testing::ValuesIn (rejectedBlocks()),
                          [] (const auto& testCase) { return testCase.param.name; });

// Well-formed states with odd content: accepted, with the value-tree state's effects.
struct AcceptedContent
{
    std::string name;
    juce::String root;
    PedalSettings expected;
};

void PrintTo (const AcceptedContent& content, std::ostream* stream)
{
    *stream << content.name;
}

class StateRestoreAccepts : public StateRestore, public ::testing::WithParamInterface<AcceptedContent>
{
};

TEST_P (StateRestoreAccepts, SetsTheExpectedValues)
{
    restore (StateBytes::wrapElement (GetParam().root));
    expectSettings (settings(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    OddContent, StateRestoreAccepts,
    ::testing::Values (
        AcceptedContent{"AllSeven", payload.toStateElement(), payload},
        AcceptedContent{"LowerCaseRoot", payload.toStateElement ("state"), payload},
        AcceptedContent{"MixedCaseRoot", payload.toStateElement ("StAtE"), payload},
        AcceptedContent{"MissingMixKeepsMix", stateOf (payloadEntriesWith ("mix", {})),
                        payloadWith ([] (PedalSettings& s) { s["mix"] = before["mix"]; })},
        AcceptedContent{"FieldWithoutValueIsDefault",
                        stateOf (payloadEntriesWith ("field", "<PARAM id=\"field\"/>")),
                        payloadWith ([] (PedalSettings& s) { s["field"] = 0.5f; })},
        AcceptedContent{"ModeSevenIsGenerator", stateOf (payloadEntriesWith ("mode", entry ("mode", "7"))),
                        payloadWith ([] (PedalSettings& s) { s["mode"] = 2.0f; })},
        AcceptedContent{"ModeOneIsDynamo", stateOf (payloadEntriesWith ("mode", entry ("mode", "1"))),
                        payloadWith ([] (PedalSettings& s) { s["mode"] = 1.0f; })},
        AcceptedContent{"FieldSnapsToItsStep",
                        stateOf (payloadEntriesWith ("field", entry ("field", "0.1234"))),
                        payloadWith ([] (PedalSettings& s) { s["field"] = 0.123f; })},
        AcceptedContent{"ActiveZeroSwitchesOff",
                        stateOf (payloadEntriesWith ("active", entry ("active", "0"))),
                        payloadWith ([] (PedalSettings& s) { s["active"] = 0.0f; })},
        AcceptedContent{"ActiveOneSwitchesOn", stateOf (payloadEntriesWith ("active", entry ("active", "1"))),
                        payloadWith ([] (PedalSettings& s) { s["active"] = 1.0f; })},
        AcceptedContent{"ValueAboveRangeIsHeldAtTheTop",
                        stateOf (payloadEntriesWith ("current", entry ("current", "3.5"))),
                        payloadWith ([] (PedalSettings& s) { s["current"] = 1.0f; })},
        AcceptedContent{"ValueBelowRangeIsHeldAtTheBottom",
                        stateOf (payloadEntriesWith ("flux", entry ("flux", "-2"))),
                        payloadWith ([] (PedalSettings& s) { s["flux"] = 0.0f; })},
        AcceptedContent{"NotANumberIsTakenAsNoValue",
                        stateOf (payloadEntriesWith ("field", entry ("field", "nan"))),
                        payloadWith ([] (PedalSettings& s) { s["field"] = 0.5f; })},
        AcceptedContent{"NotANumberModeIsTakenAsNoValue",
                        stateOf (payloadEntriesWith ("mode", entry ("mode", "NaN"))),
                        payloadWith ([] (PedalSettings& s) { s["mode"] = 0.0f; })},
        AcceptedContent{"NotANumberActiveIsTakenAsNoValue",
                        stateOf (payloadEntriesWith ("active", entry ("active", "-nan"))),
                        payloadWith ([] (PedalSettings& s) { s["active"] = 1.0f; })},
        AcceptedContent{"InfinityIsHeldAtTheTop",
                        stateOf (payloadEntriesWith ("current", entry ("current", "inf"))),
                        payloadWith ([] (PedalSettings& s) { s["current"] = 1.0f; })},
        AcceptedContent{"MinusInfinityIsHeldAtTheBottom",
                        stateOf (payloadEntriesWith ("flux", entry ("flux", "-inf"))),
                        payloadWith ([] (PedalSettings& s) { s["flux"] = 0.0f; })},
        AcceptedContent{
            "LaterDuplicateThatIsNotANumber",
            stateOf (payloadEntriesWith ("field", entry ("field", "0.25") + entry ("field", "nan"))),
            payloadWith ([] (PedalSettings& s) { s["field"] = 0.5f; })},
        AcceptedContent{"NoEntriesChangesNothing", "<STATE/>", before},
        AcceptedContent{"EntriesInAnyOrder",
                        "<STATE>" + entry ("mode", "2") + entry ("mix", "1") + entry ("induction", "0.9") +
                            entry ("flux", "0.1") + entry ("field", "0.25") + entry ("current", "0.75") +
                            entry ("active", "0") + "</STATE>",
                        payload}),
    [] (const auto& testCase) { return testCase.param.name; });

TEST_F (StateRestore, MissingMixEntryIsSavedAgainWithTheKeptValue)
{
    restore (StateBytes::wrapElement (stateOf (payloadEntriesWith ("mix", {}))));

    const auto root = savedElement();
    ASSERT_NE (root, nullptr);
    const auto* mix = root->getChildByAttribute ("id", "mix");
    ASSERT_NE (mix, nullptr);
    EXPECT_FLOAT_EQ (static_cast<float> (mix->getDoubleAttribute ("value", -1.0)), before["mix"]);
    EXPECT_EQ (root->getNumChildElements(), PedalSettings::count());
}

TEST_F (StateRestore, UnknownElementsEntriesAndAttributesSurviveRestoreAndSave)
{
    const juce::String root = "<STATE build=\"nightly\">" + entry ("active", "1") +
                              "<PARAM id=\"current\" value=\"0.75\" colour=\"red\"/>" +
                              entry ("field", "0.25") + entry ("flux", "0.1") + entry ("induction", "0.9") +
                              entry ("mix", "1") + entry ("mode", "2") + entry ("ghost", "3") +
                              "<EXTRA note=\"kept\"><DEEPER level=\"2\"/></EXTRA></STATE>";
    restore (StateBytes::wrapElement (root));

    const auto saved = savedElement();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("build"), "nightly");

    const auto* current = saved->getChildByAttribute ("id", "current");
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->getStringAttribute ("colour"), "red");

    const auto* ghost = saved->getChildByAttribute ("id", "ghost");
    ASSERT_NE (ghost, nullptr);
    EXPECT_EQ (ghost->getTagName(), "PARAM");
    EXPECT_EQ (ghost->getStringAttribute ("value"), "3");

    const auto* extra = saved->getChildByName ("EXTRA");
    ASSERT_NE (extra, nullptr);
    EXPECT_EQ (extra->getStringAttribute ("note"), "kept");
    ASSERT_NE (extra->getChildByName ("DEEPER"), nullptr);
    EXPECT_EQ (extra->getChildByName ("DEEPER")->getStringAttribute ("level"), "2");

    expectSettings (settings(), {0.25f, 0.75f, 0.1f, 0.9f, 1.0f, 2.0f, 1.0f});
}

TEST_F (StateRestore, SavedEntriesKeepTheOrderOfTheLoadedState)
{
    restore (StateBytes::wrapElement ("<STATE>" + entry ("mode", "1") + entry ("active", "1") +
                                      entry ("mix", "0.3") + entry ("field", "0.2") +
                                      entry ("current", "0.3") + entry ("flux", "0.4") +
                                      entry ("induction", "0.6") + "</STATE>"));

    const auto root = savedElement();
    ASSERT_NE (root, nullptr);
    juce::StringArray order;
    for (auto* child : root->getChildIterator())
        order.add (child->getStringAttribute ("id"));
    EXPECT_EQ (order.joinIntoString (","), "mode,active,mix,field,current,flux,induction");
}
