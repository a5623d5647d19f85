// Halvane.clap plays what halvane-render plays, bit for bit: every mode, mono and stereo, and
// parameter events at frame offsets as the renderer's --at moves.
#include "HalvaneClap.h"

#include "tools/AudioFiles.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr double soundRate = 48000.0;
// Not a multiple of 512: a render is 58 whole blocks (29696 frames) and a last one of 304, so
// short blocks are covered too.
constexpr int soundFrames = 30000;
constexpr std::uint32_t rendererBlock = 512; // halvane-render's default block

// Copies each channel into a vector of its own, so the result stays valid after the buffer is
// gone.
ClapInstance::Channels toChannels (const juce::AudioBuffer<float>& buffer)
{
    ClapInstance::Channels channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return channels;
}

/** The first frame where two renders differ, or -1. */
long firstDifference (const ClapInstance::Channels& a, const ClapInstance::Channels& b)
{
    // A different channel count or length counts as a difference at frame 0. Two empty renders
    // compare as equal, which is why the tests first assert that what they compare against is not
    // empty.
    if (a.size() != b.size())
        return 0;
    for (size_t c = 0; c < a.size(); ++c)
    {
        if (a[c].size() != b[c].size())
            return 0;
        // Compares bits, not values: 0.0 and -0.0 differ, while two NaNs with the same bits are
        // equal. A float comparison would say the opposite in both cases.
        for (size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp (&a[c][i], &b[c][i], sizeof (float)) != 0)
                return static_cast<long> (i);
    }
    return -1;
}
} // namespace

// Gives each test a folder of its own for the renderer's files, and makes sure that the command
// line tool and the plugin start from the same samples. The helpers report failures without
// stopping the test and return empty channels when a file can't be read, so a test has to check
// for that before it compares.
class ClapSound : public HalvaneClap
{
protected:
    /** The renderer's output for the music in that many channels, with those options. */
    ClapInstance::Channels renderWithTool (int channels, const juce::StringArray& options)
    {
        const auto in = inputFile (channels);
        const auto out = folder.getFile().getChildFile ("out.wav");
        // Without this, a tool that fails to write would leave the file of an earlier call to be
        // read as its result.
        out.deleteFile();

        juce::StringArray command{HALVANE_RENDER_TOOL, in.getFullPathName(), out.getFullPathName()};
        command.addArray (options);
        juce::ChildProcess tool;
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // can't be used in a function that returns one.
        EXPECT_TRUE (tool.start (command, juce::ChildProcess::wantStdErr)) << command.joinIntoString (" ");
        // Reads until the tool closes its error stream, and has to come before the wait: a tool
        // blocked on a full pipe would never finish. The 60 seconds below therefore count from the
        // end of the output.
        const auto errors = tool.readAllProcessOutput();
        EXPECT_TRUE (tool.waitForProcessToFinish (60000));
        EXPECT_EQ (tool.getExitCode(), 0u) << command.joinIntoString (" ") << ": " << errors;

        const auto rendered = AudioFiles::read (out);
        if (!rendered.has_value())
        {
            ADD_FAILURE() << "the renderer wrote no readable " << out.getFullPathName();
            return {};
        }
        return toChannels (rendered->samples);
    }

    /** The same music read back from the file the renderer read, so both start from one input. */
    ClapInstance::Channels input (int channels)
    {
        const auto loaded = AudioFiles::read (inputFile (channels));
        return loaded.has_value() ? toChannels (loaded->samples) : ClapInstance::Channels{};
    }

    /** Strummed chords in a float WAV, written on first use. */
    juce::File inputFile (int channels)
    {
        // One file per channel count, such as in-2.wav. The renderer and input() both come here,
        // so whichever is first writes the file and the other reuses it. TearDown deletes the
        // folder, so nothing carries over to the next test.
        const auto in = folder.getFile().getChildFile ("in-" + juce::String (channels) + ".wav");
        if (!in.existsAsFile())
        {
            EXPECT_TRUE (AudioFiles::writeWav (in, AudioFiles::music (channels, soundFrames, soundRate),
                                               soundRate, 32));
        }
        return in;
    }

    /** The instance with the given layout selected (1: mono, 2: stereo). */
    std::unique_ptr<ClapInstance> makeInstanceWith (int channels)
    {
        auto instance = makeInstance();
        const auto* layouts =
            instance->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
        for (std::uint32_t index = 0; index < layouts->count (&instance->plugin()); ++index)
        {
            // Cleared for each index, so a get that fills in nothing leaves a channel count of 0,
            // which matches no layout asked for here.
            clap_audio_ports_config config{};
            layouts->get (&instance->plugin(), index, &config);
            if (config.main_output_channel_count == static_cast<std::uint32_t> (channels))
            {
                // select takes the layout's id, not its index. The instance is returned without
                // being activated, as selecting requires, so a caller that runs process itself has
                // to activate it first.
                EXPECT_TRUE (layouts->select (&instance->plugin(), config.id));
            }
        }
        return instance;
    }

    // Used only for its unique path: SetUp creates a directory there instead of a file. TearDown
    // removes it with its contents before this member is destroyed.
    juce::TemporaryFile folder;

    void SetUp() override
    {
        HalvaneClap::SetUp();
        ASSERT_TRUE (folder.getFile().createDirectory());
    }

    void TearDown() override
    {
        // The reverse of SetUp: the folder goes first, the base fixture last.
        folder.getFile().deleteRecursively();
        HalvaneClap::TearDown();
    }
};

// One mode in both notations: name goes to the renderer's --mode and into the test's name, value
// goes to the plugin as the parameter's value. The two have to mean the same mode, or the renders
// differ.
struct ModeCase
{
    const char* name;
    double value;
    int channels;
};

class ClapModeSound : public ClapSound, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P (ClapModeSound, EqualsTheRendererBitForBit)
{
    const auto& mode = GetParam();
    const auto expected =
        renderWithTool (mode.channels, {"--mode", mode.name, "--field", "0.8", "--mix", "0.7"});
    auto instance = makeInstanceWith (mode.channels);
    // The settings the tool gets as options arrive here as events on frame 0, so they hold from
    // the first sample on both sides.
    const auto played = instance->render (input (mode.channels), soundRate, rendererBlock,
                                          {{0, HalvaneClapIds::mode, mode.value},
                                           {0, HalvaneClapIds::field, 0.8},
                                           {0, HalvaneClapIds::mix, 0.7}});
    ASSERT_FALSE (expected.empty());
    EXPECT_EQ (firstDifference (played, expected), -1) << mode.name << ", " << mode.channels << " channel(s)";
    // If both sides passed the input through untouched, the equality above would hold and prove
    // nothing.
    EXPECT_NE (firstDifference (played, input (mode.channels)), -1) << "the pedal changes the sound";
}

INSTANTIATE_TEST_SUITE_P (EveryModeMonoAndStereo, ClapModeSound,
                          ::testing::Values (ModeCase{"coil", 0, 2}, ModeCase{"dynamo", 1, 2},
                                             ModeCase{"generator", 2, 2}, ModeCase{"coil", 0, 1},
                                             ModeCase{"dynamo", 1, 1}, ModeCase{"generator", 2, 1}),
                          [] (const auto& testCase) {
                              // GoogleTest needs unique names of letters and digits. Each mode
                              // occurs twice, so the suffix tells the cases apart: coilStereo and
                              // coilMono.
                              return std::string (testCase.param.name) +
                                     (testCase.param.channels == 1 ? "Mono" : "Stereo");
                          });

TEST_F (ClapSound, EventsAtFrameOffsetsEqualTheRenderersMoves)
{
    // Moves inside blocks, on a block's first frame and two on one frame, as a host automates.
    const auto expected = renderWithTool (
        2, {"--at",       "1000f",         "field=0.9", "--at",      "5120f", "mode=dynamo", "--at",
            "7777f",      "induction=0.1", "--at",      "7777f",     "mix=1", "--at",        "20000f",
            "active=off", "--at",          "25001f",    "active=on", "--at",  "25001f",      "current=0.2"});
    auto instance = makeInstanceWith (2);
    // In blocks of 512, frame 1000 is offset 488 of the second block, 5120 is the first frame of a
    // block (10 * 512), 7777 is offset 97, 20000 is offset 32 and 25001 is offset 425. The pairs
    // on one frame are listed in the same order as in the command.
    const auto played = instance->render (input (2), soundRate, rendererBlock,
                                          {{1000, HalvaneClapIds::field, 0.9},
                                           {5120, HalvaneClapIds::mode, 1},
                                           {7777, HalvaneClapIds::induction, 0.1},
                                           {7777, HalvaneClapIds::mix, 1},
                                           {20000, HalvaneClapIds::active, 0},
                                           {25001, HalvaneClapIds::active, 1},
                                           {25001, HalvaneClapIds::current, 0.2}});
    ASSERT_FALSE (expected.empty());
    EXPECT_EQ (firstDifference (played, expected), -1);

    // Cut at the moves, not merely set per block: the same events one block late sound otherwise.
    auto late = makeInstanceWith (2);
    const auto atBlockStarts =
        late->render (input (2), soundRate, rendererBlock,
                      {{1024, HalvaneClapIds::field, 0.9}, {5120, HalvaneClapIds::mode, 1}});
    EXPECT_NE (firstDifference (atBlockStarts, expected), -1);
}

TEST_F (ClapSound, BadEventsAreIgnoredOrClampedAndNeverHarmTheSound)
{
    const auto music = input (2);
    ASSERT_FALSE (music.empty());

    // Each row: the events a host sends in one block of 512 frames from frame 1024, and the
    // sorted, in-range events that must sound the same.
    struct Row
    {
        const char* what;
        // Times count from the start of the block, as CLAP events do, and the order is kept as
        // written.
        std::vector<clap_event_param_value> sent;
        // Times count from the start of the music, so offset 10 in the block at 1024 is frame 1034
        // here.
        std::vector<ClapInstance::TimedChange> meant;
    };
    const auto at = [] (std::uint32_t time, clap_id id, double value)
    { return ClapEvents::parameterChange (time, id, value); };
    // An unknown id and a NaN must act as if nothing was sent. Values outside the range go to the
    // nearest end: 5.0 becomes 1 and -2 becomes 0. Offset 900 lies beyond the 512 frames, so the
    // change is heard from the next block, at 1024 + 512 = 1536. An event that comes after a later
    // one isn't moved back: mode, sent for offset 100 after field at 300, takes effect at 1024 +
    // 300 = 1324 along with it.
    const Row rows[] = {
        {"unknown id", {at (10, 4711, 1.0)}, {}},
        {"not a number", {at (10, HalvaneClapIds::field, std::nan (""))}, {}},
        {"above the range", {at (10, HalvaneClapIds::field, 5.0)}, {{1034, HalvaneClapIds::field, 1.0}}},
        {"below the range", {at (10, HalvaneClapIds::mode, -2.0)}, {{1034, HalvaneClapIds::mode, 0.0}}},
        {"past the block", {at (900, HalvaneClapIds::mix, 1.0)}, {{1536, HalvaneClapIds::mix, 1.0}}},
        {"out of order",
         {at (300, HalvaneClapIds::field, 0.9), at (100, HalvaneClapIds::mode, 2.0)},
         {{1324, HalvaneClapIds::field, 0.9}, {1324, HalvaneClapIds::mode, 2.0}}},
    };

    for (const auto& row : rows)
    {
        auto reference = makeInstanceWith (2);
        const auto expected = reference->render (music, soundRate, rendererBlock, row.meant);

        auto instance = makeInstanceWith (2);
        // The loop below calls process itself, so the events arrive exactly as the row lists them,
        // with their own order and offsets.
        instance->activate (soundRate, rendererBlock);
        ClapInstance::Channels played (2, std::vector<float> (music[0].size()));
        std::vector<float> inBlock (2 * rendererBlock), outBlock (2 * rendererBlock);
        float* in[] = {inBlock.data(), inBlock.data() + rendererBlock};
        float* out[] = {outBlock.data(), outBlock.data() + rendererBlock};
        ClapEvents events;
        for (size_t start = 0; start < music[0].size(); start += rendererBlock)
        {
            // The last block is cut to what is left: 304 frames from frame 29696.
            const auto n =
                static_cast<std::uint32_t> (std::min<size_t> (rendererBlock, music[0].size() - start));
            for (int c = 0; c < 2; ++c)
                std::copy_n (music[(size_t)c].begin() + (long)start, n, in[c]);
            events.clear();
            // start moves in steps of 512, so it hits 1024 exactly, in the third block. The list
            // is cleared for each block, so the events are sent once.
            if (start == 1024)
                for (const auto& event : row.sent)
                    events.add (event);
            ASSERT_EQ (instance->process (in, out, 2, n, events), CLAP_PROCESS_CONTINUE) << row.what;
            for (int c = 0; c < 2; ++c)
                std::copy_n (out[c], n, played[(size_t)c].begin() + (long)start);
        }
        EXPECT_EQ (firstDifference (played, expected), -1) << row.what;
        // The values the plugin reports must agree as well: after field is sent as 5.0, both
        // instances have to show the same clamped value.
        EXPECT_EQ (instance->values(), reference->values()) << row.what;
    }
}

TEST_F (ClapSound, PlaysInPlaceAsIntoItsOwnBuffers)
{
    const auto music = input (2);
    ASSERT_FALSE (music.empty());
    auto separate = makeInstanceWith (2);
    const auto expected = separate->render (music, soundRate, rendererBlock);

    auto inPlace = makeInstanceWith (2);
    inPlace->activate (soundRate, rendererBlock);
    // A copy that serves as input and output at once. Each block is overwritten by its result,
    // while music stays as it was for the loop's bounds.
    auto buffer = music;
    ClapEvents none;
    for (size_t start = 0; start < music[0].size(); start += rendererBlock)
    {
        const auto n = static_cast<std::uint32_t> (std::min<size_t> (rendererBlock, music[0].size() - start));
        float* channels[] = {buffer[0].data() + start, buffer[1].data() + start};
        // No output pointers are passed; the final true asks for processing in place, on the
        // input's own memory.
        ASSERT_EQ (inPlace->process (channels, nullptr, 2, n, none, true), CLAP_PROCESS_CONTINUE);
    }
    EXPECT_EQ (firstDifference (buffer, expected), -1);
}
