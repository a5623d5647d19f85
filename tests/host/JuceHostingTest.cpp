// Loads the built Halvane.vst3 through JUCE's own VST3 hosting classes, as a JUCE-based host
// would, and checks what such a host sees and hears.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include "definition/HalvaneDefinition.h"
#include "processor/PedalPluginProcessor.h"
#include "support/BlockRunner.h"

#ifdef HALVANE_RENDER_PATH
#include "tools/AudioFiles.h"
#endif

#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Used by the tests that don't bring a rate of their own; the sound cases each carry theirs.
constexpr double sampleRate = 48000.0;
// Shared by the hosted run, the renderer's --block argument and the frame numbers in the timeline,
// so that all three divide the sound at the same places.
constexpr int blockSize = 512;

const juce::String bundlePath{HALVANE_VST3_BUNDLE_DIR};

// Builds a layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input,
                                            const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

// Noise, with denormals and a negative zero at the start of every channel: any arithmetic on
// the dry path under the plug-in's flush-to-zero mode would change those bits.
void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    // The first is the smallest positive float, about 1.4e-45. The second also lies below the
    // smallest normal float, about 1.2e-38, so flush-to-zero would turn both into zeros.
    const float edgeValues[] = {std::numeric_limits<float>::denorm_min(), -1.0e-40f, -0.0f};

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            buffer.setSample (channel, sample, random.nextFloat() * 2.0f - 1.0f);

        // Written over the noise already there, so the buffer needs at least three samples per
        // channel.
        for (int index = 0; index < static_cast<int> (std::size (edgeValues)); ++index)
            buffer.setSample (channel, index, edgeValues[index]);
    }
}

// Compares bytes because == would call -0.0f and 0.0f equal and so miss a lost sign. The length
// comes from a, so b must have at least as many samples.
bool channelsAreBitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                              int channel)
{
    return std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                        sizeof (float) * static_cast<size_t> (a.getNumSamples())) == 0;
}

// The field supported is the answer expected both when the layout is only asked about and when it
// is actually set.
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool supported;
};

// switchName is the parameter's name as the host lists it, and switchValue is normalised. Active
// at 0 and Bypass at 1 should both leave the input untouched.
struct PassThroughCase
{
    const char* name;
    juce::AudioChannelSet channels;
    const char* switchName;
    float switchValue;
};

// Names each case, for the test output and for CTest's test names.
void PrintTo (const LayoutCase& layoutCase, std::ostream* out)
{
    *out << layoutCase.name;
}

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// PassThroughCase.
void PrintTo (const PassThroughCase& passCase, std::ostream* out)
{
    *out << passCase.name;
}
} // namespace

// Gives each test a freshly scanned description and a new plug-in instance, while JUCE itself and
// the format list are set up once per suite. Derived fixtures that override SetUp or TearDown must
// call these versions too.
class HostedBundle : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Comes first because the formats and the hosted instance rely on JUCE's message manager,
        // which this object starts and later shuts down.
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        formats = std::make_unique<juce::AudioPluginFormatManager>();
        formats->addDefaultFormats();
    }

    static void TearDownTestSuite()
    {
        // Reverse order of creation: the formats go while JUCE is still running.
        formats.reset();
        juceInitialiser.reset();
    }

    void SetUp() override
    {
        // A failed ASSERT inside a helper returns only from that helper. The wrapper ends SetUp as
        // well, so createInstance never indexes an empty list of types.
        ASSERT_NO_FATAL_FAILURE (findTypes());
        ASSERT_NO_FATAL_FAILURE (createInstance());
    }

    // Destroys the instance after each test, while the suite's formats and JUCE are still there.
    void TearDown() override { plugin.reset(); }

    juce::AudioPluginFormat& vst3Format() const
    {
        for (auto* format : formats->getFormats())
            if (format->getName() == "VST3")
                return *format;

        // Throwing lets the function return a reference; GoogleTest reports the exception as a
        // failure of the test.
        throw std::logic_error ("JUCE was built without VST3 hosting");
    }

    void findTypes()
    {
        // Appends to types, which starts empty because GoogleTest builds a new fixture object for
        // each test.
        vst3Format().findAllTypesForFile (types, bundlePath);
        ASSERT_EQ (types.size(), 1) << "plug-in types found in " << bundlePath;
    }

    void createInstance()
    {
        juce::String error;
        // On failure the result is null and error holds the reason, which the assertion prints.
        plugin = formats->createPluginInstance (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // Returns the first parameter whose name matches exactly, case included. The reference belongs
    // to the plug-in and ends with it. The 64 is the longest name asked for.
    juce::AudioProcessorParameter& parameterNamed (const juce::String& name) const
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (64) == name)
                return *parameter;

        throw std::logic_error ("no parameter named " + name.toStdString());
    }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    static std::unique_ptr<juce::AudioPluginFormatManager> formats;

    // Owns the descriptions and deletes them along with the fixture.
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> HostedBundle::juceInitialiser;
std::unique_ptr<juce::AudioPluginFormatManager> HostedBundle::formats;

// The bundle carries Contents/Resources/moduleinfo.json, from which JUCE describes the plug-in
// without loading it; such a description has no channel counts, so the instance tests below
// check the buses instead.
TEST_F (HostedBundle, ScanDescribesOneEffect)
{
    // SetUp has already asserted that there is exactly one entry.
    const auto& description = *types[0];

    EXPECT_EQ (description.name, "Halvane");
    EXPECT_EQ (description.manufacturerName, "Corvessa");
    EXPECT_EQ (description.version, "0.3.0");
    EXPECT_EQ (description.category, "Fx|Modulation");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
}

TEST_F (HostedBundle, InstanceIsNamedHalvane)
{
    EXPECT_EQ (plugin->getName(), "Halvane");
}

TEST_F (HostedBundle, StartsWithStereoInAndStereoOut)
{
    // The argument true asks about inputs, false about outputs.
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_TRUE (plugin->getBusesLayout() ==
                 layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

// The host sees what the processor built in this program offers, in its order, then the
// wrapper's own bypass, off.
TEST_F (HostedBundle, OffersTheProcessorsParametersThenBypass)
{
    // Built directly from the definition, without the bundle, as the reference for names, order
    // and defaults.
    const PedalPluginProcessor inProcess (makeDefinition());
    const auto& own = inProcess.getParameters();
    const auto& parameters = plugin->getParameters();
    // The extra one is the wrapper's bypass. Asserted, not just expected, because the loop below
    // indexes both lists.
    ASSERT_EQ (parameters.size(), own.size() + 1);

    for (int index = 0; index < own.size(); ++index)
    {
        SCOPED_TRACE ("parameter " + std::to_string (index));
        EXPECT_EQ (parameters[index]->getName (64), own[index]->getName (64));
        EXPECT_FLOAT_EQ (parameters[index]->getDefaultValue(), own[index]->getDefaultValue());
        // The current value is compared with the default too, so a new instance has to start at
        // its defaults and not merely report them. Both values are normalised.
        EXPECT_FLOAT_EQ (parameters[index]->getValue(), own[index]->getDefaultValue());
    }

    // Compares pointers: the parameter that JUCE treats as the bypass must be the very last one in
    // the list.
    EXPECT_EQ (plugin->getBypassParameter(), parameters.getLast());
    EXPECT_FLOAT_EQ (parameters.getLast()->getValue(), 0.0f);
}

TEST_F (HostedBundle, ProcessesInSinglePrecisionOnly)
{
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
}

TEST_F (HostedBundle, ReportsNoLatencyAndNoTailOncePrepared)
{
    // Prepared first because a plug-in may settle its latency only once it knows the sample rate
    // and block size.
    plugin->prepareToPlay (sampleRate, blockSize);

    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    plugin->releaseResources();
}

namespace
{
// Takes the parameter through WithParamInterface because HostedBundle already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class HostedBundleLayout : public HostedBundle, public testing::WithParamInterface<LayoutCase>
{
};
} // namespace

TEST_P (HostedBundleLayout, IsSupportedOnlyWhenInputEqualsOutputInMonoOrStereo)
{
    const auto& layoutCase = GetParam();
    const auto layout = layoutOf (layoutCase.input, layoutCase.output);

    // The first call only asks, the second applies the layout. Asking first means the answer is
    // given from the layout the instance started with.
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), layoutCase.supported);
    EXPECT_EQ (plugin->setBusesLayout (layout), layoutCase.supported);
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, HostedBundleLayout,
    testing::Values (
        LayoutCase{"MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true},
        LayoutCase{"StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true},
        LayoutCase{"MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false},
        LayoutCase{"StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false},
        LayoutCase{"SurroundToSurround", juce::AudioChannelSet::create5point1(),
                   juce::AudioChannelSet::create5point1(), false}));

namespace
{
// Adds the parameter to the hosted fixture and a processBlock that supplies the MIDI buffer JUCE's
// call requires, empty here.
class HostedBundlePassThrough : public HostedBundle, public testing::WithParamInterface<PassThroughCase>
{
protected:
    void processBlock (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }
};
} // namespace

TEST_P (HostedBundlePassThrough, LeavesEveryBlockBitForBitUnchanged)
{
    const auto& passCase = GetParam();
    // Buses are changed before prepareToPlay, since the plug-in is prepared for the layout in
    // force at that moment.
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (passCase.channels, passCase.channels)));

    parameterNamed (passCase.switchName).setValue (passCase.switchValue);
    plugin->prepareToPlay (sampleRate, blockSize);

    const int channels = passCase.channels.size();
    juce::AudioBuffer<float> block (channels, blockSize);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (0x48616C76);

    // The first block carries the switch change to the plug-in; every block after it is checked.
    for (int blockIndex = 0; blockIndex < 4; ++blockIndex)
    {
        fillWithNoise (block, random);
        // A copy taken beforehand, because processBlock overwrites block in place.
        juce::AudioBuffer<float> input (block);

        processBlock (block);

        // The condition on blockIndex skips the whole loop for block 0, so blocks 1, 2 and 3 are
        // compared.
        for (int channel = 0; blockIndex > 0 && channel < channels; ++channel)
            EXPECT_TRUE (channelsAreBitIdentical (block, input, channel))
                << "block " << blockIndex << ", channel " << channel;
    }

    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    DrySignal, HostedBundlePassThrough,
    testing::Values (PassThroughCase{"MonoWithActiveOff", juce::AudioChannelSet::mono(), "Active", 0.0f},
                     PassThroughCase{"StereoWithActiveOff", juce::AudioChannelSet::stereo(), "Active", 0.0f},
                     PassThroughCase{"MonoWithBypassOn", juce::AudioChannelSet::mono(), "Bypass", 1.0f},
                     PassThroughCase{"StereoWithBypassOn", juce::AudioChannelSet::stereo(), "Bypass", 1.0f}));

#ifdef HALVANE_RENDER_PATH

// ---------------------------------------------------------------------------------------------
// The bundle's sound: the wet pedal, its controls moved through the host's parameter path between
// blocks, against the same processor as halvane-render runs it in its own process, given the same
// moves on the same frames and the same block size.

namespace
{
// 40 blocks of 512 make 20480 frames. The last move falls on block 33, which leaves seven blocks
// to play from there; later moves need a larger count.
constexpr int soundBlocks = 40;
constexpr int renderTimeoutMs = 60000;
// Float samples keep their exact bits through the WAV file; an integer format would round them and
// break the comparison.
constexpr int floatBits = 32;
// Indexed by the mode number, so the order must match the lever's positions 0, 1 and 2.
const char* const modeNames[] = {"coil", "dynamo", "generator"};
constexpr float modeSteps = 2.0f; // the lever's last index, its normalised 1

/** A control set to a plain value before a block, as the renderer's timeline names it. */
struct BlockMove
{
    // Index of the block before which the value is set; times blockSize it gives the frame.
    int block;
    const char* name;
    float plainValue;
};

// mode is the lever's starting position, 0 to 2. It goes through movesFor into modeNames, so it
// must stay in that range.
struct SoundCase
{
    const char* name;
    juce::AudioChannelSet channels;
    double sampleRate;
    int mode;
};

void PrintTo (const SoundCase& soundCase, std::ostream* out)
{
    *out << soundCase.name;
}

/** The knobs swept, Induction too, the switch off with knobs moved while it is off, and the lever
    moved away from the starting mode. */
std::vector<BlockMove> movesFor (int mode)
{
    // The three moves on block 0 set the starting sound. The change at block 22 wraps round: from
    // mode 2 it goes to (2 + 1) % 3 = 0, from generator back to coil.
    return {{0, "mode", static_cast<float> (mode)},
            {0, "field", 0.8f},
            {0, "mix", 1.0f},
            {3, "field", 0.2f},
            {6, "current", 0.9f},
            {6, "flux", 0.85f},
            {9, "induction", 0.95f},
            {12, "active", 0.0f},
            {14, "mix", 0.4f},
            {14, "field", 0.9f},
            {17, "active", 1.0f},
            {22, "mode", static_cast<float> ((mode + 1) % 3)},
            {26, "induction", 0.1f},
            {30, "active", 0.0f},
            {33, "active", 1.0f}};
}

/** The parameter's name as the host lists it: the timeline's name, capitalised. */
juce::String hostName (const BlockMove& move)
{
    const juce::String name (move.name);
    return name.substring (0, 1).toUpperCase() + name.substring (1);
}

// Only the lever needs scaling: position 1 becomes 1 / 2 = 0.5. The knobs and the switch already
// run from 0 to 1.
float normalisedValue (const BlockMove& move)
{
    return juce::String (move.name) == "mode" ? move.plainValue / modeSteps : move.plainValue;
}

// Writes a value as the timeline spells it: mode 1 becomes "dynamo", active 0 becomes "off", and a
// knob stays a number.
juce::String timelineValue (const BlockMove& move)
{
    const juce::String name (move.name);
    if (name == "mode")
        return modeNames[static_cast<int> (move.plainValue)];
    if (name == "active")
        return move.plainValue > 0.5f ? "on" : "off";
    // The text has to read back as the same float the hosted plug-in is given, or the two runs
    // would drift apart.
    return juce::String (move.plainValue);
}

// One line per move, placed by frame: field 0.2 before block 3 becomes "1536f field 0.2", since 3
// * 512 = 1536.
juce::String timelineText (const std::vector<BlockMove>& moves)
{
    juce::String text;
    for (const auto& move : moves)
        text << juce::String (move.block * blockSize) << "f " << move.name << " " << timelineValue (move)
             << "\n";
    return text;
}

// Plays one input with one list of moves in two ways, through the hosted bundle and through the
// separate renderer process, which exchanges files with the test in folder.
class HostedBundleSound : public HostedBundle, public testing::WithParamInterface<SoundCase>
{
protected:
    void TearDown() override
    {
        // Removes the renderer's files even when the test failed. The base version must still be
        // called, because this override replaces it and the plug-in is released there.
        folder.deleteRecursively();
        HostedBundle::TearDown();
    }

    /** The input played through the hosted bundle, each move handed to the host's parameter
        before the block it belongs to. */
    juce::AudioBuffer<float> playHosted (const juce::AudioBuffer<float>& input,
                                         const std::vector<BlockMove>& moves)
    {
        const auto& soundCase = GetParam();
        // EXPECT is used in these two helpers because ASSERT returns without a value and so
        // doesn't compile in a function that returns a buffer.
        EXPECT_TRUE (plugin->setBusesLayout (layoutOf (soundCase.channels, soundCase.channels)));
        plugin->prepareToPlay (soundCase.sampleRate, blockSize);

        // Starts as a copy of the input and is overwritten block by block, which leaves input
        // intact for the renderer and the dry comparison.
        juce::AudioBuffer<float> output (input);
        BlockRunner::forEachBlock (
            output, {blockSize},
            [&] (juce::AudioBuffer<float>& block, int start)
            {
                // A move applies when its frame equals the block's start: block 6 is frame 3072. A
                // start that isn't a multiple of blockSize would match no move. Moves on the same
                // block are set in list order.
                for (const auto& move : moves)
                    if (move.block * blockSize == start)
                        parameterNamed (hostName (move)).setValue (normalisedValue (move));

                juce::MidiBuffer midi;
                plugin->processBlock (block, midi);
            });

        plugin->releaseResources();
        return output;
    }

    /** The input as halvane-render plays it with the same moves as a timeline. */
    juce::AudioBuffer<float> playThroughRenderer (const juce::AudioBuffer<float>& input,
                                                  const std::vector<BlockMove>& moves)
    {
        const auto in = folder.getChildFile ("in.wav");
        const auto out = folder.getChildFile ("out.wav");
        const auto timeline = folder.getChildFile ("timeline.txt");
        EXPECT_TRUE (folder.createDirectory());
        EXPECT_TRUE (AudioFiles::writeWav (in, input, GetParam().sampleRate, floatBits));
        EXPECT_TRUE (timeline.replaceWithText (timelineText (moves)));

        juce::ChildProcess render;
        // Passing the arguments as a list keeps a path with spaces in one piece.
        EXPECT_TRUE (render.start (
            juce::StringArray{HALVANE_RENDER_PATH, in.getFullPathName(), out.getFullPathName(), "--timeline",
                              timeline.getFullPathName(), "--block", juce::String (blockSize)},
            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Reads until the renderer closes its output, and does so before waiting: a child whose
        // pipe is full would block and never finish. The text then explains a bad exit code.
        const auto messages = render.readAllProcessOutput();
        EXPECT_TRUE (render.waitForProcessToFinish (renderTimeoutMs));
        EXPECT_EQ (render.getExitCode(), 0u) << messages;
        const auto rendered = AudioFiles::read (out);
        // An unreadable result becomes an empty buffer, which the test's check of the sample count
        // then reports.
        return rendered.has_value() ? rendered->samples : juce::AudioBuffer<float>();
    }

    // createTempFile only picks an unused name, so the directory doesn't exist until
    // playThroughRenderer creates it.
    juce::File folder{juce::File::createTempFile ("halvane-hosted-sound")};
};
} // namespace

TEST_P (HostedBundleSound, EqualsTheProcessorGivenTheSameMovesBitForBit)
{
    const auto& soundCase = GetParam();
    juce::AudioBuffer<float> input (soundCase.channels.size(), soundBlocks * blockSize);
    juce::Random random (0x48616C76);
    fillWithNoise (input, random);
    // One list serves both runs; the helpers above translate it into host values and into timeline
    // text.
    const auto moves = movesFor (soundCase.mode);

    const auto hosted = playHosted (input, moves);
    const auto rendered = playThroughRenderer (input, moves);

    // The sizes must agree before the comparison, which reads as many samples from rendered as
    // hosted has.
    ASSERT_EQ (rendered.getNumSamples(), hosted.getNumSamples());
    ASSERT_EQ (rendered.getNumChannels(), hosted.getNumChannels());
    for (int channel = 0; channel < hosted.getNumChannels(); ++channel)
        EXPECT_TRUE (channelsAreBitIdentical (hosted, rendered, channel)) << "channel " << channel;

    // Blocks 12 to 16 are switched off: the dry input, bit for bit, whatever came before.
    const int offStart = 12 * blockSize;
    // Five blocks of 512 floats, 10240 bytes per channel. Since this starts at the first sample of
    // block 12, the switch has to act at once, with no fade, and the knob moves on block 14 must
    // not be heard.
    const auto offBytes = sizeof (float) * static_cast<size_t> (5 * blockSize);
    for (int channel = 0; channel < hosted.getNumChannels(); ++channel)
        EXPECT_EQ (std::memcmp (hosted.getReadPointer (channel, offStart),
                                input.getReadPointer (channel, offStart), offBytes),
                   0)
            << "channel " << channel;
}

// Each of the three starting modes runs in mono and stereo at both sample rates: 3 * 2 * 2 = 12
// cases.
INSTANTIATE_TEST_SUITE_P (
    WetSignal, HostedBundleSound,
    testing::Values (SoundCase{"CoilMono44k", juce::AudioChannelSet::mono(), 44100.0, 0},
                     SoundCase{"CoilStereo44k", juce::AudioChannelSet::stereo(), 44100.0, 0},
                     SoundCase{"CoilMono96k", juce::AudioChannelSet::mono(), 96000.0, 0},
                     SoundCase{"CoilStereo96k", juce::AudioChannelSet::stereo(), 96000.0, 0},
                     SoundCase{"DynamoMono44k", juce::AudioChannelSet::mono(), 44100.0, 1},
                     SoundCase{"DynamoStereo44k", juce::AudioChannelSet::stereo(), 44100.0, 1},
                     SoundCase{"DynamoMono96k", juce::AudioChannelSet::mono(), 96000.0, 1},
                     SoundCase{"DynamoStereo96k", juce::AudioChannelSet::stereo(), 96000.0, 1},
                     SoundCase{"GeneratorMono44k", juce::AudioChannelSet::mono(), 44100.0, 2},
                     SoundCase{"GeneratorStereo44k", juce::AudioChannelSet::stereo(), 44100.0, 2},
                     SoundCase{"GeneratorMono96k", juce::AudioChannelSet::mono(), 96000.0, 2},
                     SoundCase{"GeneratorStereo96k", juce::AudioChannelSet::stereo(), 96000.0, 2}));

#endif
