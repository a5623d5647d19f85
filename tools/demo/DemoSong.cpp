/*
 * Renders a strummed chord progression to a stereo buffer in two stages. The chord and strum
 * tables are first expanded into a list of plucks sorted by frame; then one pass over the frames
 * starts the plucks that are due, sums the strings into both channels through fixed pan gains and
 * finally scales the mix to the target peak. The plucks share one generator built from the seed.
 */
#include "DemoSong.h"

#include "PluckedString.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr int stringCount = 6;
constexpr int muted = -1;
constexpr float targetPeak = 0.5f; // about -6 dBFS
// Delay between neighbouring sounding strings: a full six-string down stroke spreads over 5 * 12 =
// 60 ms.
constexpr double strumSpreadSeconds = 0.012;

using Voicing = std::array<int, stringCount>; // MIDI note per string, low E first; muted = not played

// Open-position shapes: Am x02210, F 133211, C x32010, G 320003.
constexpr std::array<Voicing, 4> progression{{
    {muted, 45, 52, 57, 60, 64},
    {41, 48, 53, 57, 60, 65},
    {muted, 48, 52, 55, 60, 64},
    {43, 47, 50, 55, 59, 67},
}};

struct Stroke
{
    double beat;
    bool down;
    float velocity;
};

// One bar of four beats.
constexpr std::array<Stroke, 6> strumPattern{{
    {0.0, true, 0.95f},
    {1.0, true, 0.7f},
    {1.5, false, 0.5f},
    {2.5, false, 0.55f},
    {3.0, true, 0.75f},
    {3.5, false, 0.5f},
}};

struct PluckEvent
{
    // Counted from the start of the song, not of the bar.
    juce::int64 frame;
    int string;
    float frequencyHz;
    float velocity;
};

// Equal temperament around note 69 at 440 Hz: note 45 is 24 semitones lower, so 440 / 4 = 110 Hz.
float noteToHz (int midiNote)
{
    return 440.0f * std::pow (2.0f, static_cast<float> (midiNote - 69) / 12.0f);
}

/** The plucks of one stroke: a down stroke runs from the low strings up, an up stroke catches
    only the top four strings, from the top down. */
void addStroke (std::vector<PluckEvent>& events, const Voicing& chord, const Stroke& stroke,
                double startSeconds, double sampleRate)
{
    const int first = stroke.down ? 0 : stringCount - 1;
    const int last = stroke.down ? stringCount - 1 : 2;
    const int step = stroke.down ? 1 : -1;
    int order = 0;

    // Stopping one step past last includes last in both directions: an up stroke visits 5, 4, 3,
    // 2.
    for (int string = first; string != last + step; string += step)
    {
        if (chord[static_cast<size_t> (string)] == muted)
            continue;

        // Only sounding strings advance order, so a muted low string does not delay the stroke's
        // first note.
        const double when = startSeconds + strumSpreadSeconds * order++;
        events.push_back ({static_cast<juce::int64> (when * sampleRate), string,
                           noteToHz (chord[static_cast<size_t> (string)]), stroke.velocity});
    }
}

std::vector<PluckEvent> makeEvents (double sampleRate, double seconds)
{
    const double beatSeconds = 60.0 / DemoSong::beatsPerMinute;
    const double barSeconds = 4.0 * beatSeconds;
    std::vector<PluckEvent> events;

    // The last bar is generated whole, so some plucks may lie past the end; the render loop never
    // reaches them.
    for (int bar = 0; bar * barSeconds < seconds; ++bar)
        for (const auto& stroke : strumPattern)
            addStroke (events, progression[static_cast<size_t> (bar) % progression.size()], stroke,
                       bar * barSeconds + stroke.beat * beatSeconds, sampleRate);

    // The render loop walks the events with a single forward index, so they must be in frame
    // order.
    std::stable_sort (events.begin(), events.end(),
                      [] (const PluckEvent& a, const PluckEvent& b) { return a.frame < b.frame; });
    return events;
}

struct PanGains
{
    float left;
    float right;
};

/** Low strings lean left, high strings right, at equal power. */
std::array<PanGains, stringCount> makePanGains()
{
    std::array<PanGains, stringCount> gains{};
    for (int string = 0; string < stringCount; ++string)
    {
        const float position = -0.5f + static_cast<float> (string) / (stringCount - 1); // -0.5 .. 0.5
        // Angles run from pi/8 to 3pi/8, and cos² + sin² = 1 keeps the power constant; string 0
        // gets about 0.92 left and 0.38 right.
        const float angle = (position + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
        gains[static_cast<size_t> (string)] = {std::cos (angle), std::sin (angle)};
    }
    return gains;
}

void normalise (juce::AudioBuffer<float>& buffer)
{
    // One gain from the louder channel keeps the stereo balance; a silent buffer stays as it is,
    // which avoids dividing by zero.
    const float peak = std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                                 buffer.getMagnitude (1, 0, buffer.getNumSamples()));
    if (peak > 0.0f)
        buffer.applyGain (targetPeak / peak);
}
} // namespace

juce::AudioBuffer<float> DemoSong::render (double sampleRate, double seconds, juce::int64 seed)
{
    const auto frames = static_cast<int> (std::ceil (seconds * sampleRate));
    juce::AudioBuffer<float> buffer (2, frames);
    buffer.clear();

    std::vector<PluckedString> strings (stringCount, PluckedString (sampleRate));
    const auto events = makeEvents (sampleRate, seconds);
    const auto pan = makePanGains();
    juce::Random random (seed);
    size_t next = 0;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int frame = 0; frame < frames; ++frame)
    {
        // Several plucks can fall on one frame, so this takes all that are due before any string
        // produces its sample.
        for (; next < events.size() && events[next].frame <= frame; ++next)
            strings[static_cast<size_t> (events[next].string)].pluck (events[next].frequencyHz,
                                                                      events[next].velocity, random);

        for (int string = 0; string < stringCount; ++string)
        {
            const float sample = strings[static_cast<size_t> (string)].nextSample();
            left[frame] += sample * pan[static_cast<size_t> (string)].left;
            right[frame] += sample * pan[static_cast<size_t> (string)].right;
        }
    }

    normalise (buffer);
    return buffer;
}
