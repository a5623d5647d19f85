#include "TimedChange.h"

#include <limits>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr std::array<const char*, 5> knobNames{"field", "current", "flux", "induction", "mix"};
constexpr std::array<const char*, 3> modeNames{"coil", "dynamo", "generator"};
constexpr juce::juce_wchar frameSuffix = 'f';
constexpr int maxFrameDigits = 15; // far beyond any file, and exact in a double
constexpr float switchOn = 1.0f;
constexpr float switchOff = 0.0f;

bool isControl (const juce::String& name)
{
    return TimedChange::isKnob (name) || name == "mode" || name == "active";
}

juce::Result parseTime (const juce::String& text, TimedChange& change)
{
    if (text.endsWithChar (frameSuffix))
    {
        const auto digits = text.dropLastCharacters (1);
        if (digits.isEmpty() || digits.length() > maxFrameDigits || !digits.containsOnly ("0123456789"))
            return juce::Result::fail ("time \"" + text + "\" is not a whole number of frames");

        change.frame = digits.getLargeIntValue();
        return juce::Result::ok();
    }

    const auto seconds = TimedChange::parseNumber (text);
    if (!seconds.has_value())
        return juce::Result::fail ("time \"" + text +
                                   "\" is not a number of seconds (or of frames, as 96000f)");
    if (*seconds < 0.0)
        return juce::Result::fail ("time " + text + " is negative");

    change.seconds = *seconds;
    return juce::Result::ok();
}

juce::Result parseModeValue (const juce::String& text, TimedChange& change)
{
    const auto mode = TimedChange::parseMode (text);
    if (!mode.has_value())
        return juce::Result::fail ("unknown mode \"" + text + "\"; choose coil, dynamo or generator");

    change.plainValue = static_cast<float> (*mode);
    return juce::Result::ok();
}

juce::Result parseSwitchValue (const juce::String& text, TimedChange& change)
{
    if (!text.equalsIgnoreCase ("on") && !text.equalsIgnoreCase ("off"))
        return juce::Result::fail ("active is on or off, not \"" + text + "\"");

    change.plainValue = text.equalsIgnoreCase ("on") ? switchOn : switchOff;
    return juce::Result::ok();
}

/** The value of a known control, by the kind of control it is. */
juce::Result parseValue (const juce::String& name, const juce::String& text, TimedChange& change)
{
    if (TimedChange::isKnob (name))
        return TimedChange::parseKnobValue (name, text, change.plainValue);

    if (name == "mode")
        return parseModeValue (text, change);
    return parseSwitchValue (text, change);
}

juce::String withoutComment (const juce::String& line)
{
    return line.upToFirstOccurrenceOf ("#", false, false).trim();
}
} // namespace

bool TimedChange::isKnob (const juce::String& name)
{
    return std::any_of (knobNames.begin(), knobNames.end(), [&] (const char* knob) { return name == knob; });
}

juce::Result TimedChange::parseKnobValue (const juce::String& label, const juce::String& text, float& value)
{
    const auto number = parseNumber (text);
    if (!number.has_value())
        return juce::Result::fail (label + " needs a number from 0 to 1, not \"" + text + "\"");
    if (*number < 0.0 || *number > 1.0)
        return juce::Result::fail (label + " " + text + " is out of range; knob values go from 0 to 1");

    value = static_cast<float> (*number);
    return juce::Result::ok();
}

double TimedChange::frameAt (double sampleRate) const
{
    if (frame.has_value())
        return static_cast<double> (*frame);
    return std::round (seconds * sampleRate);
}

juce::Result TimedChange::parse (const juce::String& time, const juce::String& name,
                                 const juce::String& value, TimedChange& change)
{
    // The name first: a misspelt name is the likelier mistake, and says more than its value.
    if (!isControl (name))
        return juce::Result::fail ("unknown name \"" + name +
                                   "\"; choose field, current, flux, induction, mix, mode or active");

    if (auto result = parseTime (time.trim(), change); result.failed())
        return result;

    change.parameterId = name;
    return parseValue (name, value.trim(), change);
}

juce::Result TimedChange::readFile (const juce::File& file, std::vector<TimedChange>& changes)
{
    const auto where = "timeline \"" + file.getFullPathName() + "\"";
    if (!file.existsAsFile())
        return juce::Result::fail (where + " does not exist");

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return juce::Result::fail (where + " cannot be read");
    return readText (bytes, where, changes);
}

bool TimedChange::isWellFormedUtf8 (const void* bytes, size_t size)
{
    // Each sequence's lead byte, its continuation bytes (10xxxxxx) and the narrower second byte
    // that rules out overlong forms, surrogates and code points past U+10FFFF.
    const auto* text = static_cast<const juce::uint8*> (bytes);
    for (size_t i = 0; i < size;)
    {
        const auto lead = text[i];
        int extra = 0;
        juce::uint8 secondLow = 0x80, secondHigh = 0xbf;
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            secondLow = lead == 0xe0 ? 0xa0 : 0x80;
            secondHigh = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            secondLow = lead == 0xf0 ? 0x90 : 0x80;
            secondHigh = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (size - i <= static_cast<size_t> (extra))
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = text[i + static_cast<size_t> (k)];
            const auto low = k == 1 ? secondLow : juce::uint8 (0x80);
            const auto high = k == 1 ? secondHigh : juce::uint8 (0xbf);
            if (next < low || next > high)
                return false;
        }
        i += static_cast<size_t> (extra) + 1;
    }
    return true;
}

juce::Result TimedChange::readText (const juce::MemoryBlock& bytes, const juce::String& where,
                                    std::vector<TimedChange>& changes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    const auto byte = [&] (size_t index)
    { return index < size ? static_cast<juce::uint8> (data[index]) : 0; };
    const bool isUtf16 = (byte (0) == 0xff && byte (1) == 0xfe) || (byte (0) == 0xfe && byte (1) == 0xff);

    // The framework's strings read past their end where UTF-8 is broken, so such text never
    // becomes one; text in UTF-16, marked by its byte order, the framework converts whole.
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return juce::Result::fail (where + " is too large for a timeline");
    if (!isUtf16 && !isWellFormedUtf8 (data, size))
        return juce::Result::fail (where + " is not UTF-8 text");

    juce::StringArray lines;
    // The framework's conversion looks one character past a byte order mark that ends the text,
    // so it is given zeros after the bytes.
    juce::MemoryBlock terminated (bytes);
    terminated.append ("\0\0\0\0", 4);
    lines.addLines (juce::String::createStringFromData (terminated.getData(), static_cast<int> (size)));

    for (int index = 0; index < lines.size(); ++index)
    {
        const auto line = withoutComment (lines[index]);
        if (line.isEmpty())
            continue;

        TimedChange change;
        change.source = where + " line " + juce::String (index + 1);

        auto fields = juce::StringArray::fromTokens (line, " \t", "");
        fields.removeEmptyStrings();
        if (fields.size() != 3)
            return juce::Result::fail (change.source + ": expected TIME NAME VALUE, not \"" + line + "\"");

        if (auto result = parse (fields[0], fields[1], fields[2], change); result.failed())
            return juce::Result::fail (change.source + ": " + result.getErrorMessage());

        changes.push_back (change);
    }

    return juce::Result::ok();
}

std::optional<double> TimedChange::parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || !std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> TimedChange::parseMode (const juce::String& text)
{
    for (size_t index = 0; index < modeNames.size(); ++index)
        if (text.equalsIgnoreCase (modeNames[index]))
            return static_cast<int> (index);

    return std::nullopt;
}
