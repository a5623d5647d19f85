// Loads the built Halvane.vst3 through JUCE's own VST3 hosting classes, as a JUCE-based host
// would, and checks what such a host sees and hears.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const juce::String bundlePath{HALVANE_VST3_BUNDLE_DIR};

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
    const float edgeValues[] = {std::numeric_limits<float>::denorm_min(), -1.0e-40f, -0.0f};

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            buffer.setSample (channel, sample, random.nextFloat() * 2.0f - 1.0f);

        for (int index = 0; index < static_cast<int> (std::size (edgeValues)); ++index)
            buffer.setSample (channel, index, edgeValues[index]);
    }
}

bool channelsAreBitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                              int channel)
{
    return std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                        sizeof (float) * static_cast<size_t> (a.getNumSamples())) == 0;
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool supported;
};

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

void PrintTo (const PassThroughCase& passCase, std::ostream* out)
{
    *out << passCase.name;
}
} // namespace

class HostedBundle : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        formats = std::make_unique<juce::AudioPluginFormatManager>();
        formats->addDefaultFormats();
    }

    static void TearDownTestSuite()
    {
        formats.reset();
        juceInitialiser.reset();
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (findTypes());
        ASSERT_NO_FATAL_FAILURE (createInstance());
    }

    void TearDown() override { plugin.reset(); }

    juce::AudioPluginFormat& vst3Format() const
    {
        for (auto* format : formats->getFormats())
            if (format->getName() == "VST3")
                return *format;

        throw std::logic_error ("JUCE was built without VST3 hosting");
    }

    void findTypes()
    {
        vst3Format().findAllTypesForFile (types, bundlePath);
        ASSERT_EQ (types.size(), 1) << "plug-in types found in " << bundlePath;
    }

    void createInstance()
    {
        juce::String error;
        plugin = formats->createPluginInstance (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    juce::AudioProcessorParameter& parameterNamed (const juce::String& name) const
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (64) == name)
                return *parameter;

        throw std::logic_error ("no parameter named " + name.toStdString());
    }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    static std::unique_ptr<juce::AudioPluginFormatManager> formats;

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
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_TRUE (plugin->getBusesLayout() ==
                 layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST_F (HostedBundle, OffersThePedalParametersThenBypass)
{
    struct ExpectedParameter
    {
        const char* name;
        float defaultValue;
    };

    // Normalised defaults: knobs at the middle, the lever at "Coil", the switch on, bypass off.
    const ExpectedParameter expected[] = {{"Field", 0.5f},     {"Current", 0.5f}, {"Flux", 0.5f},
                                          {"Induction", 0.5f}, {"Mix", 0.5f},     {"Mode", 0.0f},
                                          {"Active", 1.0f},    {"Bypass", 0.0f}};

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), static_cast<int> (std::size (expected)));

    for (int index = 0; index < parameters.size(); ++index)
    {
        SCOPED_TRACE ("parameter " + std::to_string (index));
        const auto& wanted = expected[index];

        EXPECT_EQ (parameters[index]->getName (64), wanted.name);
        EXPECT_FLOAT_EQ (parameters[index]->getDefaultValue(), wanted.defaultValue);
        EXPECT_FLOAT_EQ (parameters[index]->getValue(), wanted.defaultValue);
    }

    EXPECT_EQ (plugin->getBypassParameter(), parameters.getLast());
}

TEST_F (HostedBundle, ProcessesInSinglePrecisionOnly)
{
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
}

TEST_F (HostedBundle, ReportsNoLatencyAndNoTailOncePrepared)
{
    plugin->prepareToPlay (sampleRate, blockSize);

    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    plugin->releaseResources();
}

class HostedBundleLayout : public HostedBundle, public testing::WithParamInterface<LayoutCase>
{
};

TEST_P (HostedBundleLayout, IsSupportedOnlyWhenInputEqualsOutputInMonoOrStereo)
{
    const auto& layoutCase = GetParam();
    const auto layout = layoutOf (layoutCase.input, layoutCase.output);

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

class HostedBundlePassThrough : public HostedBundle, public testing::WithParamInterface<PassThroughCase>
{
protected:
    void processBlock (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }
};

TEST_P (HostedBundlePassThrough, LeavesEveryBlockBitForBitUnchanged)
{
    const auto& passCase = GetParam();
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf (passCase.channels, passCase.channels)));

    parameterNamed (passCase.switchName).setValue (passCase.switchValue);
    plugin->prepareToPlay (sampleRate, blockSize);

    const int channels = passCase.channels.size();
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::Random random (0x48616C76);

    // The first block carries the switch change to the plug-in; every block after it is checked.
    for (int blockIndex = 0; blockIndex < 4; ++blockIndex)
    {
        fillWithNoise (block, random);
        juce::AudioBuffer<float> input (block);

        processBlock (block);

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
