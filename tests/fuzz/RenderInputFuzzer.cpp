// libFuzzer target for halvane-render's input side: whatever bytes it is handed, as an audio file,
// as a timeline and as a command line, it must not crash, leak or hang. An audio file it opens
// must not claim more frames than its bytes can hold, and every frame must read; a command line
// or timeline it accepts must hold only values in range.

#include "tools/render/InputAudioFile.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/TimedChange.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry points libFuzzer calls; it has no header that declares them.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
constexpr int framesPerRead = 4096;
constexpr int mostArguments = 64;
constexpr double aRate = 48000.0;

void require (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "render input fuzzer: %s\n", what);
    std::abort();
}

void openAsAudioFile (const std::uint8_t* data, std::size_t size)
{
    InputAudioFile input;
    if (input.open (std::make_unique<juce::MemoryInputStream> (data, size, false), "input").failed())
        return;

    auto& reader = input.reader();
    const auto bytesPerFrame = juce::int64 (reader.numChannels) * juce::int64 (reader.bitsPerSample) / 8;
    require (reader.lengthInSamples >= 0, "a negative length");
    require (reader.lengthInSamples == 0 || reader.lengthInSamples * bytesPerFrame <= juce::int64 (size),
             "more frames than the file's bytes hold");
    require (input.shortfall().isEmpty() || !input.shortfall().containsAnyOf ("\r\n"),
             "the note of a file cut short is not one line");

    // The renderer reads mono and stereo only; other channel counts are refused before reading.
    if (reader.numChannels < 1 || reader.numChannels > 2)
        return;

    juce::AudioBuffer<float> buffer (static_cast<int> (reader.numChannels), framesPerRead);
    for (juce::int64 position = 0; position < reader.lengthInSamples; position += framesPerRead)
    {
        const auto frames =
            static_cast<int> (std::min<juce::int64> (framesPerRead, reader.lengthInSamples - position));
        require (reader.read (&buffer, 0, frames, position, true, true),
                 "a frame within the length does not read");
    }
}

void requireChangesInRange (const std::vector<TimedChange>& changes)
{
    for (const auto& change : changes)
    {
        require (std::isfinite (change.seconds) && change.seconds >= 0.0, "a move at no valid time");
        require (!change.frame.has_value() || *change.frame >= 0, "a move at a negative frame");
        require (std::isfinite (change.plainValue), "a move to a value that is not a number");
        require (change.frameAt (aRate) >= 0.0, "a move before the first frame");
        if (TimedChange::isKnob (change.parameterId))
            require (change.plainValue >= 0.0f && change.plainValue <= 1.0f, "a knob move out of range");
    }
}

void readAsTimeline (const juce::MemoryBlock& bytes)
{
    std::vector<TimedChange> changes;
    if (TimedChange::readText (bytes, "timeline", changes).wasOk())
        requireChangesInRange (changes);
}

void parseAsCommandLine (const juce::String& text)
{
    auto arguments = juce::StringArray::fromLines (text);
    if (arguments.size() > mostArguments)
        return;
    // A path could name any file on this machine, a device that never ends among them; a name
    // without a folder names a file of the working folder, the build's, which holds none such.
    for (const auto& argument : arguments)
        if (argument.containsAnyOf ("/\\"))
            return;

    RenderOptions options;
    if (RenderOptions::parse (arguments, options).failed())
        return;

    require (options.helpRequested || options.input != juce::File(), "no input file");
    require (options.blockSize >= 1 && options.blockSize <= RenderOptions::maxBlockSize,
             "a block out of range");
    for (const auto& [name, value] : options.knobValues)
        require (value >= 0.0f && value <= 1.0f, "a knob value out of range");
    requireChangesInRange (options.timelineChanges);
    requireChangesInRange (options.atChanges);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    openAsAudioFile (data, size);

    const juce::MemoryBlock bytes (data, size);
    readAsTimeline (bytes);

    // The command line arrives as the system's strings, valid text; broken UTF-8 never reaches
    // the parser.
    if (TimedChange::isWellFormedUtf8 (data, size))
        parseAsCommandLine (
            juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size)));
    return 0;
}
