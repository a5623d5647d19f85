#include "RenderOptions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr std::array<const char*, 5> knobOptions{"field", "current", "flux", "induction", "mix"};
constexpr std::array<const char*, 3> modeNames{"coil", "dynamo", "generator"};

bool isKnobOption (const juce::String& name)
{
    return std::any_of (knobOptions.begin(), knobOptions.end(),
                        [&] (const char* knob) { return name == knob; });
}

/** A finite decimal number that uses up the whole text. */
std::optional<double> parseNumber (const juce::String& text)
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

juce::Result parseKnob (const juce::String& name, const juce::String& text, RenderOptions& options)
{
    const auto value = parseNumber (text);
    if (!value.has_value())
        return juce::Result::fail ("--" + name + " needs a number from 0 to 1, not \"" + text + "\"");

    if (*value < 0.0 || *value > 1.0)
        return juce::Result::fail ("--" + name + " " + text + " is out of range; knob values go from 0 to 1");

    options.knobValues.emplace_back (name, static_cast<float> (*value));
    return juce::Result::ok();
}

juce::Result parseMode (const juce::String& text, RenderOptions& options)
{
    for (size_t index = 0; index < modeNames.size(); ++index)
    {
        if (text.equalsIgnoreCase (modeNames[index]))
        {
            options.mode = static_cast<int> (index);
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("unknown mode \"" + text + "\"; choose coil, dynamo or generator");
}

juce::Result parseBlockSize (const juce::String& text, RenderOptions& options)
{
    const auto digits = text.trim();
    const auto value = digits.getLargeIntValue();
    if (digits.isEmpty() || digits.length() > 6 || !digits.containsOnly ("0123456789") || value < 1 ||
        value > RenderOptions::maxBlockSize)
        return juce::Result::fail ("--block needs a whole number of frames from 1 to " +
                                   juce::String (RenderOptions::maxBlockSize) + ", not \"" + text + "\"");

    options.blockSize = static_cast<int> (value);
    return juce::Result::ok();
}

juce::Result parseValuedOption (const juce::String& name, const juce::String& value, RenderOptions& options)
{
    if (isKnobOption (name))
        return parseKnob (name, value, options);
    if (name == "mode")
        return parseMode (value, options);
    return parseBlockSize (value, options);
}

bool takesValue (const juce::String& name)
{
    return isKnobOption (name) || name == "mode" || name == "block";
}

/** One "--name", "--name=value" or "--name value" option; advances index past what it used. */
juce::Result parseOption (const juce::StringArray& arguments, int& index, RenderOptions& options)
{
    const auto argument = arguments[index++];
    const auto body = argument.substring (2);
    const auto name = body.upToFirstOccurrenceOf ("=", false, false);
    const bool hasInlineValue = body.containsChar ('=');

    if (name == "help")
    {
        options.helpRequested = true;
        return juce::Result::ok();
    }

    if (name == "bypass" && !hasInlineValue)
    {
        options.bypass = true;
        return juce::Result::ok();
    }

    if (!takesValue (name))
        return juce::Result::fail ("unknown option \"" + argument + "\" (try --help)");

    if (hasInlineValue)
        return parseValuedOption (name, body.fromFirstOccurrenceOf ("=", false, false), options);

    if (index >= arguments.size())
        return juce::Result::fail ("--" + name + " needs a value");

    return parseValuedOption (name, arguments[index++], options);
}

bool looksLikeOption (const juce::String& argument)
{
    return argument.startsWith ("--");
}
} // namespace

juce::Result RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& options)
{
    juce::StringArray files;

    for (int index = 0; index < arguments.size();)
    {
        const auto& argument = arguments[index];

        if (argument == "-h")
        {
            options.helpRequested = true;
            ++index;
        }
        else if (looksLikeOption (argument))
        {
            if (auto result = parseOption (arguments, index, options); result.failed())
                return result;
        }
        else
        {
            files.add (argument);
            ++index;
        }
    }

    if (options.helpRequested)
        return juce::Result::ok();

    if (files.size() != 2)
        return juce::Result::fail ("expected an input and an output file, got " +
                                   juce::String (files.size()) + " (try --help)");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.input = cwd.getChildFile (files[0]);
    options.output = cwd.getChildFile (files[1]);
    return juce::Result::ok();
}

juce::String RenderOptions::usage()
{
    return "usage: halvane-render IN.wav OUT.wav [--field V] [--current V] [--flux V] [--induction V]\n"
           "                      [--mix V] [--mode coil|dynamo|generator] [--bypass] [--block N]\n"
           "\n"
           "Runs IN (WAV or AIFF, mono or stereo) through the Halvane pedal and writes OUT as a\n"
           "32-bit float WAV at the same sample rate and channel count.\n"
           "\n"
           "  --field, --current, --flux, --induction, --mix V   knob positions from 0 to 1 (default 0.5)\n"
           "  --mode coil|dynamo|generator                       the mode lever (default coil)\n"
           "  --bypass                                           foot switch off: the dry signal passes\n"
           "  --block N                                          frames per processing block (default 512)\n";
}
