#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** One parameter move asked for on the command line or in a timeline file: which parameter, the
    plain value it takes, and when, as seconds or as a whole frame count. The frame it lands on
    is known only once the input's sample rate is. */
struct TimedChange
{
    double seconds = 0.0;
    std::optional<juce::int64> frame; // set when the time was given in frames
    juce::String parameterId;
    float plainValue = 0.0f;
    juce::String source; // names the option or the file and line, for error messages

    /** The first frame that hears the change: round (seconds x sample rate), or the frame given.
        In double precision, so that a time far past any file's end cannot overflow. */
    double frameAt (double sampleRate) const;

    /** Reads "TIME", "NAME" and "VALUE" as they are written in a timeline or after --at; on
        failure the result says why, without the source, which the caller puts in front. */
    static juce::Result parse (const juce::String& time, const juce::String& name, const juce::String& value,
                               TimedChange& change);

    /** Reads a timeline file: one "TIME NAME VALUE" a line, blank lines and # comments allowed. */
    static juce::Result readFile (const juce::File& file, std::vector<TimedChange>& changes);

    /** Reads a timeline's bytes, UTF-8 or UTF-16 with its byte order mark; "where" names it in
        the messages, as "timeline \"a.txt\"". */
    static juce::Result readText (const juce::MemoryBlock& bytes, const juce::String& where,
                                  std::vector<TimedChange>& changes);

    /** Whether the bytes are UTF-8 as the standard defines it, every sequence complete. */
    static bool isWellFormedUtf8 (const void* bytes, size_t size);

    /** Whether the name is one of the five knobs (field, current, flux, induction, mix). */
    static bool isKnob (const juce::String& name);

    /** A knob position from 0 to 1; on failure the message starts with the label. */
    static juce::Result parseKnobValue (const juce::String& label, const juce::String& text, float& value);

    /** A finite decimal number that uses up the whole text. */
    static std::optional<double> parseNumber (const juce::String& text);

    /** The lever position named (coil, dynamo or generator, in any case) as its choice index. */
    static std::optional<int> parseMode (const juce::String& text);
};
