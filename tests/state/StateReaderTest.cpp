#include "processor/StateReader.h"
#include "StateBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
const juce::Identifier stateType{"STATE"};
const std::vector<StateReader::Parameter> parameters{{"field", 0.25f}, {"mix", 0.75f}};

juce::String nested (int depth)
{
    return juce::String::repeatedString ("<E>", depth) + juce::String::repeatedString ("</E>", depth);
}

juce::MemoryBlock withText (const juce::String& text)
{
    return StateBytes::wrap (StateBytes::declaration + " " + text);
}

// A block around text given byte for byte, whether or not it is UTF-8.
juce::MemoryBlock rawBlock (const std::string& text)
{
    juce::MemoryBlock block (8 + text.size() + 1, true);
    StateBytes::writeWord (block, 0, StateBytes::magic);
    StateBytes::writeWord (block, 4, static_cast<std::uint32_t> (text.size()));
    block.copyFrom (text.data(), 8, text.size());
    return block;
}

juce::MemoryBlock withRawText (const std::string& bytes)
{
    return rawBlock (StateBytes::declaration.toStdString() + " " + bytes);
}

// What a block reads to: nothing, or the value text of each entry named.
struct ReaderCase
{
    std::string name;
    juce::MemoryBlock block;
    std::optional<std::map<juce::String, juce::String>> values;
};

void PrintTo (const ReaderCase& readerCase, std::ostream* stream)
{
    *stream << readerCase.name;
}

using Values = std::map<juce::String, juce::String>;
constexpr std::nullopt_t ignored = std::nullopt;

std::vector<ReaderCase> readerCases()
{
    const juce::String mixEntry = "<PARAM id=\"mix\" value=\"1\"/>";
    const auto depthLimit = StateReader::maxNestingDepth;
    auto zeroInsideText = withText ("<STATE>" + mixEntry + "</STATE>");
    zeroInsideText.append ("junk after the zero", 19);
    StateBytes::writeWord (zeroInsideText, 4, static_cast<std::uint32_t> (zeroInsideText.getSize() - 8));

    return {
        // Whole, well-formed states.
        {"EntryValue", withText ("<STATE>" + mixEntry + "</STATE>"), Values{{"mix", "1"}, {"field", "0.25"}}},
        {"ReferencesInAValue", withText ("<STATE><PARAM id=\"mix\" value=\"&#48;&#x2e;2&#x35;\"/></STATE>"),
         Values{{"mix", "0.25"}}},
        {"EntitiesAndMultiByteText",
         withRawText ("<STATE><PARAM id=\"mix\" value=\"1\" note=\"&lt;&amp;&gt;&quot;&apos; "
                      "\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\"/></STATE>"),
         Values{{"mix", "1"}}},
        {"CommentAndCharacterData",
         withText ("<!-- saved --><STATE><![CDATA[<not an element>]]>" + mixEntry + "</STATE>"),
         Values{{"mix", "1"}}},
        {"ZeroByteEndsTheText", zeroInsideText, Values{{"mix", "1"}}},
        {"DeclarationNamesAnotherEncoding",
         StateBytes::wrap ("<?xml version=\"1.0\" encoding=\"UTF-16\"?><STATE>" + mixEntry + "</STATE>"),
         Values{{"mix", "1"}}},
        {"NestedToTheLimit", withText ("<STATE>" + mixEntry + nested (depthLimit - 1) + "</STATE>"),
         Values{{"mix", "1"}}},
        {"LowerCaseRoot", withText ("<state>" + mixEntry + "</state>"), Values{{"mix", "1"}}},
        {"InfinityIsANumber", withText ("<STATE><PARAM id=\"mix\" value=\"-inf\"/></STATE>"),
         Values{{"mix", "-inf"}}},
        {"TextAfterTheNumber", withText ("<STATE><PARAM id=\"mix\" value=\" +0.5 volts\"/></STATE>"),
         Values{{"mix", " +0.5 volts"}}},
        {"ReferencesOfTheLongestLengthsTheFrameworkReads",
         withText ("<STATE><PARAM id=\"mix\" value=\"1\" note=\"&#x00000041;&#000000000065;\"/></STATE>"),
         Values{{"mix", "1"}}},
        {"NotANumberIsNoValue", withText ("<STATE><PARAM id=\"mix\" value=\"nan\"/></STATE>"),
         Values{{"mix", ""}, {"field", "0.25"}}},

        // Text that ends early: the framework's reader walks past the end of each.
        {"EndsInsideAHexReferenceInContent", withText ("<STATE>&#x0"), ignored},
        {"EndsInsideADecimalReferenceInAValue", withText ("<STATE a=\"&#4"), ignored},
        {"EndsInsideANamedReference", withText ("<STATE>&am"), ignored},
        {"EndsInsideATwoByteCharacter", withRawText ("<STATE a=\"\xc3"), ignored},
        {"EndsInsideAFourByteCharacter", withRawText ("<STATE a=\"\xf0\x9d\x84"), ignored},

        // Bytes that are not UTF-8, or characters XML does not allow.
        {"LeadBytesWithoutContinuationBytes", withRawText ("<STATE a=\"\xc7\xc7\xc7\xc7\"/>"), ignored},
        {"OverlongSequence", withRawText ("<STATE a=\"\xc0\xaf\"/>"), ignored},
        {"Surrogate", withRawText ("<STATE a=\"\xed\xa0\x80\"/>"), ignored},
        {"BeyondTheLastCodePoint", withRawText ("<STATE a=\"\xf4\x90\x80\x80\"/>"), ignored},
        {"ByteFF", withRawText ("<STATE a=\"\xff\"/>"), ignored},
        {"LatinTextDeclaredLatin",
         rawBlock ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><STATE a=\"\xe9\"/>"), ignored},
        {"ReferenceToAZeroCharacter", withText ("<STATE a=\"&#x0;\"/>"), ignored},
        {"ControlCharacter", withRawText ("<STATE a=\"\x01\"/>"), ignored},

        // Not well-formed in ways the framework's reader lets through.
        {"RepeatedAttribute", withText ("<STATE><PARAM id=\"mix\" value=\"1\" value=\"0\"/></STATE>"),
         ignored},
        {"CloseTagOfAnotherName", withText ("<STATE>" + mixEntry + "</STATX>"), ignored},
        {"TextAfterTheRoot", withText ("<STATE>" + mixEntry + "</STATE>trailing"), ignored},
        {"EntityInCapitals", withText ("<STATE a=\"&AMP;\">" + mixEntry + "</STATE>"), ignored},
        {"UndeclaredEntity", withText ("<STATE a=\"&mix;\">" + mixEntry + "</STATE>"), ignored},

        // Well-formed, but holding what the framework's reader mishandles.
        {"InstructionFollowedByTextInsideTheRoot",
         withText ("<STATE>" + mixEntry + "<?note keep?>text</STATE>"), ignored},
        {"InstructionBeforeTheRoot", withText ("<?note keep?><STATE>" + mixEntry + "</STATE>"), ignored},
        {"EntityDeclaredInsideAComment",
         withText ("<!DOCTYPE STATE [<!-- <!ENTITY e \"<E>&e;</E>\"> --><!ENTITY e \"x\">]>"
                   "<STATE>&e;" +
                   mixEntry + "</STATE>"),
         ignored},
        {"DocumentType", withText ("<!DOCTYPE STATE><STATE>" + mixEntry + "</STATE>"), ignored},
        {"NestedBeyondTheLimit", withText ("<STATE>" + mixEntry + nested (depthLimit) + "</STATE>"), ignored},
        {"ValueAndItsBinaryForm",
         withText ("<STATE><PARAM id=\"mix\" value=\"1\" base64:value=\"AAAA\"/></STATE>"), ignored},
        {"ZeroDigitsWithAHugeExponent", withText ("<STATE><PARAM id=\"mix\" value=\"0.E500\"/></STATE>"),
         ignored},
        {"ValueBeyondADouble", withText ("<STATE><PARAM id=\"mix\" value=\"1e999\"/></STATE>"), ignored},
        {"BinaryAttributeOfNegativeSize",
         withText ("<STATE><PARAM id=\"mix\" base64:value=\"-201..0\"/></STATE>"), ignored},
        {"BinaryAttributeLargerThanItsText",
         withText ("<STATE><PARAM id=\"mix\" base64:value=\"900000000.AAAA\"/></STATE>"), ignored},
        {"ExponentBeyondTheReadersInt",
         withText ("<STATE><PARAM id=\"mix\" value=\"0e750000059604645\"/></STATE>"), ignored},
        {"HexReferenceLongerThanTheFrameworkReads",
         withText ("<STATE><PARAM id=\"mix\" value=\"1\" note=\"&#x0000000c0;\"/></STATE>"), ignored},
        {"DecimalReferenceLongerThanTheFrameworkReads",
         withText ("<STATE><PARAM id=\"mix\" value=\"1\" note=\"&#0000000000192;\"/></STATE>"), ignored},
        {"BinaryFormFirst", withText ("<STATE><PARAM id=\"mix\" base64:value=\"AAAA\" value=\"1\"/></STATE>"),
         ignored},
    };
}

class StateReaderReads : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P (StateReaderReads, TheValuesTheBlockNamesOrNothing)
{
    const auto& block = GetParam().block;
    const auto tree = StateReader::read (block.getData(), block.getSize(), stateType, parameters);

    ASSERT_EQ (tree.has_value(), GetParam().values.has_value());
    if (!tree.has_value())
        return;

    for (const auto& [id, value] : *GetParam().values)
    {
        const auto entry = tree->getChildWithProperty ("id", id);
        ASSERT_TRUE (entry.isValid()) << id;
        EXPECT_EQ (entry.getProperty ("value").toString(), value) << id;
    }
}

INSTANTIATE_TEST_SUITE_P (ByteStrings, StateReaderReads, ::testing::ValuesIn (readerCases()),
                          [] (const auto& testCase) { return testCase.param.name; });
} // namespace

TEST (StateReader, EveryParameterTheStateLacksGetsAnEntryWithItsCurrentValueAtTheEnd)
{
    const auto block = withText ("<STATE><PARAM id=\"mix\" value=\"1\"/></STATE>");
    const auto tree = StateReader::read (block.getData(), block.getSize(), stateType, parameters);

    ASSERT_TRUE (tree.has_value());
    ASSERT_EQ (tree->getNumChildren(), 2);
    EXPECT_EQ (tree->getChild (1).getProperty ("id").toString(), "field");
    EXPECT_FLOAT_EQ (static_cast<float> (tree->getChild (1).getProperty ("value")), 0.25f);
}
