// halvane-render moving the pedal's controls over time, checked against the processor run in this
// process with the same moves.

#include "AudioFiles.h"
#include "PedalReference.h"
#include "RenderCommand.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;
constexpr int frames = 26000; // a little under 0.6 s: room for every ramp to finish
// Block size of the reference when a test names none. The Induction cases in RenderMoves pass no
// --block either, and their sound depends on the block size, so they match only while the
// renderer's default gives the same result as this one.
constexpr int defaultBlock = 512;

// Holds the same input twice: as a file for halvane-render and as samples for the processor run in
// this process. A test renders through renderWith, runs reference with the equivalent moves, and
// compares the two buffers for identity.
class RenderTimeline : public RenderCommand
{
protected:
    void SetUp() override
    {
        RenderCommand::SetUp();
        input = makeInput ("in.wav", 2, rate, 32, frames);
        // Read back from the file, so that the reference starts from exactly the samples the
        // renderer is given.
        dry = AudioFiles::read (input)->samples;
    }

    /** Renders with the arguments after IN and OUT, TIMELINE standing for a file holding text. */
    juce::AudioBuffer<float> renderWith (const std::vector<const char*>& options,
                                         const juce::String& text = {})
    {
        // Rewritten on each call, even with empty text, so lines from an earlier call in the same
        // test can't leak into this one.
        const auto timeline = file ("timeline.txt");
        EXPECT_TRUE (timeline.replaceWithText (text));
        const auto output = file ("out.wav");
        // Several tests render more than once to this path. Without the deletion, a run that wrote
        // nothing would leave the previous result to be compared.
        output.deleteFile();

        juce::StringArray arguments{input.getFullPathName(), output.getFullPathName()};
        // Each option becomes a juce::String here so that == compares text; on the raw pointers it
        // would compare addresses.
        for (const juce::String option : options)
            arguments.add (option == "TIMELINE" ? timeline.getFullPathName() : option);

        const auto outcome = render (arguments);
        // ASSERT_EQ needs a void function, so a failed run is recorded and execution goes on. If
        // the output can't be read, the caller gets an empty buffer.
        EXPECT_EQ (outcome.exitCode, 0) << outcome.messages;
        const auto rendered = AudioFiles::read (output);
        return rendered.has_value() ? rendered->samples : juce::AudioBuffer<float>();
    }

    // Moves are given as frame, control and value, never in seconds. An empty list gives the sound
    // of the processor as it starts.
    juce::AudioBuffer<float> reference (const std::vector<PlainChange>& changes, int blockSize = defaultBlock)
    {
        return PedalReference::process (dry, rate, blockSize, changes);
    }

    juce::File input;
    juce::AudioBuffer<float> dry;
};

// ---------------------------------------------------------------------------------------------
// Every way of setting a control reaches that control and no other: a fixed option, --at and a
// timeline line each equal the processor given that one move, and never the processor as it
// starts.

struct MoveCase
{
    const char* name;
    std::vector<const char*> options;
    const char* timeline;
    // What the options and the timeline should amount to, in the order of application. Modes
    // appear by index (coil 0, dynamo 1, generator 2) and active as 1 or 0, so --bypass is active
    // at 0.
    std::vector<PlainChange> expected;
};

/** Test names show the case's name rather than its bytes. */
void PrintTo (const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderMoves : public RenderTimeline, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P (RenderMoves, EqualTheProcessorGivenTheSameMoves)
{
    const auto& c = GetParam();
    const auto rendered = renderWith (c.options, c.timeline);
    const auto expected = reference (c.expected);

    EXPECT_TRUE (AudioFiles::identical (rendered, expected));
    // Catches a case whose value makes no difference to the sound. Such a case would pass the
    // first check even if the renderer ignored the option.
    EXPECT_FALSE (AudioFiles::identical (rendered, reference ({}))) << "the move changed nothing";
}

// Seconds round to the nearest frame: 0.01235 s is 544.6 frames, so the move lands on 545. For
// moves at one frame, timeline lines come before --at moves wherever --timeline stands, and each
// group keeps its own order, so the mix at 600 goes 1, 0, 0.2, 0.9. Fixed options come before
// moves at zero even when written later, so coil wins over generator and the expected list can
// leave generator out.
INSTANTIATE_TEST_SUITE_P (
    Controls, RenderMoves,
    ::testing::Values (
        MoveCase{"FieldOption", {"--field", "0.9"}, "", {{0, "field", 0.9f}}},
        MoveCase{"CurrentOption", {"--current", "0.1"}, "", {{0, "current", 0.1f}}},
        MoveCase{"FluxOption", {"--flux", "0.95"}, "", {{0, "flux", 0.95f}}},
        MoveCase{"InductionOption", {"--induction", "0.05"}, "", {{0, "induction", 0.05f}}},
        MoveCase{"MixOption", {"--mix", "0.8"}, "", {{0, "mix", 0.8f}}},
        MoveCase{"ModeOption", {"--mode", "dynamo"}, "", {{0, "mode", 1.0f}}},
        MoveCase{"BypassOption", {"--bypass"}, "", {{0, "active", 0.0f}}},
        MoveCase{"FieldAt", {"--at", "3000f", "field=1"}, "", {{3000, "field", 1.0f}}},
        MoveCase{"CurrentAt", {"--at", "0.1", "current=0.9"}, "", {{4410, "current", 0.9f}}},
        MoveCase{"FluxAtRoundsUp", {"--at", "0.01235", "flux=1"}, "", {{545, "flux", 1.0f}}},
        MoveCase{"InductionAt", {"--at", "2000f", "induction=1"}, "", {{2000, "induction", 1.0f}}},
        MoveCase{"MixAt", {"--at", "1000f", "mix=0"}, "", {{1000, "mix", 0.0f}}},
        MoveCase{"ModeAt", {"--at", "5000f", "mode=generator"}, "", {{5000, "mode", 2.0f}}},
        MoveCase{"ActiveAt", {"--at", "7000f", "active=off"}, "", {{7000, "active", 0.0f}}},
        MoveCase{"TimelineLines",
                 {"--timeline", "TIMELINE"},
                 "# a swell, then the lever\n\n0.05 field 1   # up\n4410f mode dynamo\n0.2 active off\n",
                 {{2205, "field", 1.0f}, {4410, "mode", 1.0f}, {8820, "active", 0.0f}}},
        MoveCase{"SameTimeInTheOrderGiven",
                 {"--at", "600f", "mix=0.2", "--timeline", "TIMELINE", "--at", "600f", "mix=0.9"},
                 "600f mix 1\n600f mix 0\n",
                 {{600, "mix", 1.0f}, {600, "mix", 0.0f}, {600, "mix", 0.2f}, {600, "mix", 0.9f}}},
        MoveCase{"FixedOptionsBeforeMovesAtZero",
                 {"--at", "0", "mode=coil", "--mode", "generator", "--field", "0.2"},
                 "",
                 {{0, "field", 0.2f}, {0, "mode", 0.0f}}}),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// The block size: nothing but the coupling, which the engine builds from Induction once a block,
// may depend on it.

TEST_F (RenderTimeline, MovesOfTheOtherControlsSoundTheSameInEveryBlockSize)
{
    // 4096 and 8192 are block boundaries for most sizes; the rest fall inside blocks.
    const char* timeline = "0 field 0.1\n"
                           "0.05 field 1\n"
                           "4096f current 0.9\n"
                           "5000f flux 0.9\n"
                           "8192f mode dynamo\n"
                           "9001f mix 0.8\n"
                           "11000f active off\n"
                           "11500f field 0.3\n"
                           "12345f active on\n"
                           "14000f mode generator\n"
                           "16384f flux 0.2\n"
                           "19999f mode coil\n"
                           "21000f mix 1\n"
                           "24000f active off\n";

    // With blocks of one frame, every move falls on a block start, which makes this the baseline
    // for the larger sizes. The timeline leaves Induction out, since that control may sound
    // different from one block size to another.
    const auto first = renderWith ({"--timeline", "TIMELINE", "--block", "1"}, timeline);
    for (const char* block : {"17", "512", "4096"})
        EXPECT_TRUE (AudioFiles::identical (
            renderWith ({"--timeline", "TIMELINE", "--block", block}, timeline), first))
            << "--block " << block;

    // The reference runs at 512 only. As the other renders are compared with the first one, this
    // single check ties them all to the processor.
    EXPECT_TRUE (AudioFiles::identical (first, reference ({{0, "field", 0.1f},
                                                           {2205, "field", 1.0f},
                                                           {4096, "current", 0.9f},
                                                           {5000, "flux", 0.9f},
                                                           {8192, "mode", 1.0f},
                                                           {9001, "mix", 0.8f},
                                                           {11000, "active", 0.0f},
                                                           {11500, "field", 0.3f},
                                                           {12345, "active", 1.0f},
                                                           {14000, "mode", 2.0f},
                                                           {16384, "flux", 0.2f},
                                                           {19999, "mode", 0.0f},
                                                           {21000, "mix", 1.0f},
                                                           {24000, "active", 0.0f}})));
}

// Render and reference use the same block size here, because results for Induction can't be
// compared across sizes. Frame 1000 lies 488 frames into the second block of 512, while 4096
// starts a new block at both 512 and 4096, so moves inside blocks and on their edges are both
// covered.
TEST_F (RenderTimeline, InductionMovesSplitTheBlocksWhereTheyLand)
{
    const char* timeline = "0 mode generator\n"
                           "0 induction 0.1\n"
                           "1000f induction 0.9\n"
                           "4096f induction 0.3\n"
                           "7777f induction 1\n";
    const std::vector<PlainChange> moves{{0, "mode", 2.0f},
                                         {0, "induction", 0.1f},
                                         {1000, "induction", 0.9f},
                                         {4096, "induction", 0.3f},
                                         {7777, "induction", 1.0f}};

    for (int block : {17, 512, 4096})
    {
        // renderWith takes raw character pointers, so the string must outlive the call.
        const auto blockText = juce::String (block);
        EXPECT_TRUE (AudioFiles::identical (
            renderWith ({"--timeline", "TIMELINE", "--block", blockText.toRawUTF8()}, timeline),
            reference (moves, block)))
            << "--block " << block;
    }
}
// ---------------------------------------------------------------------------------------------
// The timeline that tools/build.sh plays over its twelve-second demo.

TEST_F (RenderCommand, TheDemoTimelinePlaysTheDemoAndEndsDry)
{
    constexpr double demoRate = 48000.0;
    constexpr int demoFrames = 12 * 48000;
    // Frame 480000 of 576000. It has to agree with the switch-off time in the demo timeline;
    // moving one without the other breaks the comparisons below.
    constexpr int lastBarStart = 10 * 48000; // where the timeline switches the pedal off

    const auto input = makeInput ("chords-dry.wav", 2, demoRate, 32, demoFrames);
    const auto output = file ("chords-timeline.wav");
    const auto outcome =
        render ({input.getFullPathName(), output.getFullPathName(), "--timeline", HALVANE_DEMO_TIMELINE});
    // Stops the test here, since the output is read and dereferenced next.
    ASSERT_EQ (outcome.exitCode, 0) << outcome.messages;

    const auto dry = AudioFiles::read (input)->samples;
    const auto played = AudioFiles::read (output)->samples;
    // Copies a range of frames from every channel, so that the stretches before and after the
    // switch-off can be compared separately.
    const auto part = [] (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        juce::AudioBuffer<float> copy (audio.getNumChannels(), length);
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            copy.copyFrom (channel, 0, audio, channel, start, length);
        return copy;
    };

    // The match is exact from the first frame of the last bar, so a fade or wet tail reaching past
    // that point would fail it.
    EXPECT_TRUE (AudioFiles::identical (part (played, lastBarStart, demoFrames - lastBarStart),
                                        part (dry, lastBarStart, demoFrames - lastBarStart)));
    // Without this, a render that left the pedal off throughout would pass.
    EXPECT_FALSE (AudioFiles::identical (part (played, 0, lastBarStart), part (dry, 0, lastBarStart)));
}
} // namespace
