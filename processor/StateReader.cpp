#include "processor/StateReader.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

namespace
{
constexpr std::uint32_t binaryXmlMagic = 0x21324356;
constexpr std::size_t headerBytes = 8;
const juce::Identifier parameterEntryType{"PARAM"};
constexpr std::string_view binaryPrefix{"base64:"}; // the framework's mark of a binary attribute

// What expat reports while it checks a text, and whether a check has refused it.
struct Gate
{
    XML_Parser parser = nullptr;
    int depth = 0;
    bool refused = false;

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }
};

// The framework's value tree turns an attribute "base64:name" whose value decodes into a property
// "name", so an element holding both ends with the property twice: the parameter state reads the
// first, the next save writes both under one name, and that save no longer loads. XML itself
// allows each name once, which expat already checks; this checks the names the tree will hold.
bool hasRepeatedPropertyName (const XML_Char** attributes)
{
    std::unordered_set<std::string_view> names;
    for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
    {
        std::string_view name{*attribute};
        if (name.substr (0, binaryPrefix.size()) == binaryPrefix)
            name.remove_prefix (binaryPrefix.size());
        if (!names.insert (name).second)
            return true;
    }
    return false;
}

// The framework decodes a "base64:" attribute into a block whose size it reads from the digits
// before the first dot, unchecked: "-201." asks for nearly 2^64 bytes and a large number for
// gigabytes, either of which brings the host down. The size must be a plain number no larger
// than the text after the dot can carry (six bits a character).
bool hasUndecodableBinaryValue (const XML_Char** attributes)
{
    constexpr std::size_t largestSizeDigits = 9;
    for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
    {
        if (std::string_view{attribute[0]}.substr (0, binaryPrefix.size()) != binaryPrefix)
            continue;

        const std::string_view value{attribute[1]};
        const auto dot = value.find ('.');
        if (dot == std::string_view::npos || dot == 0 || dot > largestSizeDigits)
            return true;

        std::size_t size = 0;
        const auto [end, error] = std::from_chars (value.data(), value.data() + dot, size);
        if (error != std::errc{} || end != value.data() + dot)
            return true;

        const auto encodedCharacters = value.size() - dot - 1;
        if (size > encodedCharacters * 6 / 8 + 1)
            return true;
    }
    return false;
}

void XMLCALL startElement (void* userData, const XML_Char*, const XML_Char** attributes)
{
    auto& gate = *static_cast<Gate*> (userData);

    // The framework reads, copies, saves and deletes elements by recursion, one set of stack
    // frames a level: a few hundred thousand nested elements, well-formed and a few megabytes
    // long, overflow the host's stack. The state format nests two levels.
    if (++gate.depth > StateReader::maxNestingDepth || hasRepeatedPropertyName (attributes) ||
        hasUndecodableBinaryValue (attributes))
        gate.refuse();
}

void XMLCALL endElement (void* userData, const XML_Char*)
{
    --static_cast<Gate*> (userData)->depth;
}

// The framework's reader never returns from an element that holds a processing instruction
// followed by text: it skips the instruction, finds text, steps back before the instruction and
// starts again. The state format has no instruction (the declaration is not one).
void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
{
    static_cast<Gate*> (userData)->refuse();
}

// The framework's reader finds entity declarations by splitting the document type declaration
// at white space, comments included, so it can expand an entity other than the one XML declares,
// into itself without end. The state format has no document type declaration.
void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<Gate*> (userData)->refuse();
}

// The framework's reader takes at most eight hexadecimal or twelve decimal digits of a character
// reference, then steps over one more character and reads on: "&#x0000000c0;", which XML reads
// as U+00C0, becomes a form feed and the text "0;". Such a character cannot be saved as XML, so
// the next save would no longer load. Leading zeros are the only way a reference XML accepts
// runs that long, so refusing the long ones refuses no character.
bool hasReferenceLongerThanTheFrameworkReads (std::string_view text)
{
    constexpr std::size_t frameworkHexDigits = 8;
    constexpr std::size_t frameworkDecimalDigits = 12;
    for (auto at = text.find ("&#"); at != std::string_view::npos; at = text.find ("&#", at + 2))
    {
        auto digits = text.substr (at + 2);
        const bool hex = !digits.empty() && (digits.front() == 'x' || digits.front() == 'X');
        if (hex)
            digits.remove_prefix (1);
        const auto isDigit = [hex] (char c)
        {
            const auto byte = static_cast<unsigned char> (c);
            return (hex ? std::isxdigit (byte) : std::isdigit (byte)) != 0;
        };
        const auto count = static_cast<std::size_t> (
            std::find_if_not (digits.begin(), digits.end(), isDigit) - digits.begin());
        if (count > (hex ? frameworkHexDigits : frameworkDecimalDigits))
            return true;
    }
    return false;
}

// The number a value's text starts with, read exactly as a decimal; nothing when it is out of a
// double's range. Text that starts with no number reads as zero, as the framework reads it.
std::optional<double> decimalValue (const juce::String& text)
{
    auto digits = text.trimStart().toStdString();
    if (!digits.empty() && digits.front() == '+')
        digits.erase (0, 1);

    double value = 0.0;
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        return std::nullopt;
    return error == std::errc{} ? value : 0.0;
}

// The framework's own number reader takes some texts for other numbers than they spell: it reads
// the exponent of "0.e500" and makes it infinity, which would move the parameter to its top.
bool readsAsItsDecimal (const juce::var& value)
{
    const auto framework = static_cast<double> (value);
    const auto decimal = decimalValue (value.toString());
    if (!decimal.has_value())
        return false;
    if (std::isinf (framework) || std::isinf (*decimal))
        return juce::exactlyEqual (framework, *decimal);
    constexpr double relativeTolerance = 1.0e-9; // both read one double, up to its last bits
    return std::abs (framework - *decimal) <= relativeTolerance * std::max (1.0, std::abs (*decimal));
}

// The framework's number reader gathers an exponent's digits in an int without a bound, so an
// exponent of ten or more significant digits ("0e750000059604645") overflows it: undefined
// behaviour, and a value the text does not spell. Such a text reaches no number reader.
bool exponentFitsTheFrameworksReader (const juce::String& text)
{
    constexpr int largestSafeExponentDigits = 9; // below 2^31 / 10 before its last step
    const auto trimmed = text.trimStart();
    auto c = trimmed.getCharPointer();
    if (*c == '+' || *c == '-')
        ++c;
    while (c.isDigit() || *c == '.')
        ++c;
    if (*c != 'e' && *c != 'E')
        return true;
    ++c;
    if (*c == '+' || *c == '-')
        ++c;
    while (*c == '0')
        ++c;
    int significantDigits = 0;
    for (; c.isDigit(); ++c)
        if (++significantDigits > largestSafeExponentDigits)
            return false;
    return true;
}

bool prepareLoadedState (juce::ValueTree& loaded, const std::vector<StateReader::Parameter>& parameters)
{
    const auto isParameter = [&parameters] (const juce::String& id)
    {
        return std::any_of (parameters.begin(), parameters.end(),
                            [&id] (const StateReader::Parameter& p) { return p.id == id; });
    };

    for (const auto& entry : loaded)
        if (isParameter (entry.getProperty (StateReader::parameterIdProperty).toString()) &&
            !exponentFitsTheFrameworksReader (
                entry.getProperty (StateReader::parameterValueProperty).toString()))
            return false;

    // A value that is not a number would reach the engine as one and silence it; it counts as no
    // value, which gives the parameter its default.
    for (auto entry : loaded)
        if (isParameter (entry.getProperty (StateReader::parameterIdProperty).toString()) &&
            std::isnan (static_cast<double> (entry.getProperty (StateReader::parameterValueProperty, 0.0))))
            entry.removeProperty (StateReader::parameterValueProperty, nullptr);

    // A parameter's value must reach it as the number its text spells, or the state is unreadable.
    for (const auto& entry : loaded)
        if (isParameter (entry.getProperty (StateReader::parameterIdProperty).toString()) &&
            entry.hasProperty (StateReader::parameterValueProperty) &&
            !readsAsItsDecimal (entry.getProperty (StateReader::parameterValueProperty)))
            return false;

    // The value-tree state would give a parameter that the state lacks its default; it keeps its
    // current value instead, in an entry added at the end.
    for (const auto& parameter : parameters)
    {
        if (loaded.getChildWithProperty (StateReader::parameterIdProperty, parameter.id).isValid())
            continue;

        loaded.appendChild (juce::ValueTree (parameterEntryType,
                                             {{StateReader::parameterIdProperty, parameter.id},
                                              {StateReader::parameterValueProperty, parameter.currentValue}}),
                            nullptr);
    }
    return true;
}
} // namespace

bool StateReader::isSafeXmlText (const char* text, std::size_t numBytes)
{
    if (numBytes > static_cast<std::size_t> (INT_MAX))
        return false;

    // Read as UTF-8 whatever the declaration names, as the framework reads it. Expat checks every
    // sequence, so the framework's decoder, which trusts its text and walks past a sequence cut
    // short or a lead byte without its continuation bytes, only ever sees whole characters.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser{
        XML_ParserCreate ("UTF-8"), &XML_ParserFree};
    if (parser == nullptr)
        return false;

    Gate gate;
    gate.parser = parser.get();
    XML_SetUserData (parser.get(), &gate);
    XML_SetElementHandler (parser.get(), startElement, endElement);
    XML_SetProcessingInstructionHandler (parser.get(), processingInstruction);
    XML_SetStartDoctypeDeclHandler (parser.get(), startDoctype);

    // The whole text in one final call: expat accepts it only when it is a complete document, so
    // a text that ends inside a reference, a tag or an element is refused before the framework's
    // reader, which would walk past its end, sees it.
    const bool wellFormed =
        XML_Parse (parser.get(), text, static_cast<int> (numBytes), XML_TRUE) == XML_STATUS_OK;
    return wellFormed && !gate.refused && !hasReferenceLongerThanTheFrameworkReads ({text, numBytes});
}

std::optional<juce::ValueTree> StateReader::read (const void* data, std::size_t sizeInBytes,
                                                  const juce::Identifier& stateType,
                                                  const std::vector<Parameter>& parameters)
{
    if (data == nullptr || sizeInBytes <= headerBytes || sizeInBytes > static_cast<std::size_t> (INT_MAX) ||
        juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return std::nullopt;

    // The length field is signed to the framework, and a text longer than the block ends with it.
    const auto storedLength =
        static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (storedLength <= 0)
        return std::nullopt;

    const auto* text = static_cast<const char*> (data) + headerBytes;
    auto textBytes = std::min (sizeInBytes - headerBytes, static_cast<std::size_t> (storedLength));
    // The framework's string ends at the first zero byte; the check sees the text it will parse.
    textBytes = static_cast<std::size_t> (std::find (text, text + textBytes, '\0') - text);

    if (!isSafeXmlText (text, textBytes))
        return std::nullopt;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (textBytes)));
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return std::nullopt;

    auto loaded = juce::ValueTree::fromXml (*xml);
    if (!prepareLoadedState (loaded, parameters))
        return std::nullopt;
    return loaded;
}
