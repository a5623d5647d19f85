// Creates Halvane's processor component from the built bundle through the raw VST3 factory,
// with the SDK's host application as context, and asks it what a host asks before processing.

#include "BundleInstance.h"
#include "HalvaneClassIds.h"
#include "ModuleUnderTest.h"
#include "PluginModule.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
std::string arrangementName (SpeakerArrangement arrangement)
{
    if (arrangement == SpeakerArr::kEmpty)
        return "Empty";
    if (arrangement == SpeakerArr::kMono)
        return "Mono";
    if (arrangement == SpeakerArr::kStereo)
        return "Stereo";
    if (arrangement == SpeakerArr::k51)
        return "FivePointOne";
    return "Other";
}

struct ArrangementCase
{
    SpeakerArrangement input;
    SpeakerArrangement output;
    bool accepted;
};

// Names each case after its arrangements, which CTest also takes for the test's name.
void PrintTo (const ArrangementCase& request, std::ostream* out)
{
    *out << arrangementName (request.input) << "To" << arrangementName (request.output);
}
} // namespace

class BundleComponent : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        module = std::make_unique<PluginModule> (moduleUnderTest());

        if (FUnknownPtr<IPluginFactory3> factory3 (&module->factory()); factory3)
            factory3->setHostContext (&hostApplication());
    }

    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override
    {
        IComponent* raw = nullptr;
        ASSERT_EQ (module->factory().createInstance (HalvaneClassIds::processor, IComponent::iid,
                                                     reinterpret_cast<void**> (&raw)),
                   kResultOk);
        ASSERT_NE (raw, nullptr);
        component = owned (raw);
        ASSERT_EQ (component->initialize (&hostApplication()), kResultOk);

        processor = FUnknownPtr<IAudioProcessor> (component);
        ASSERT_TRUE (processor);
    }

    void TearDown() override
    {
        processor = nullptr;

        if (component)
            component->terminate();

        component = nullptr;
    }

    tresult setUpProcessing (int32 sampleSize) const
    {
        ProcessSetup setup{kRealtime, sampleSize, 512, 48000.0};
        return processor->setupProcessing (setup);
    }

    static HostApplication& hostApplication() { return BundleInstance::hostApplication(); }

    static std::unique_ptr<PluginModule> module;

    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
};

std::unique_ptr<PluginModule> BundleComponent::module;

TEST_F (BundleComponent, NamesTheEditControllerAsItsControllerClass)
{
    TUID controller{};
    ASSERT_EQ (component->getControllerClassId (controller), kResultTrue);
    EXPECT_EQ (std::memcmp (controller, HalvaneClassIds::controller, sizeof (TUID)), 0);
}

TEST_F (BundleComponent, OffersTheControllerItsPrivateProcessorInterface)
{
    void* object = nullptr;
    ASSERT_EQ (component->queryInterface (HalvaneClassIds::controllerToProcessorInterface, &object),
               kResultOk);
    ASSERT_NE (object, nullptr);
    static_cast<FUnknown*> (object)->release();
}

TEST_F (BundleComponent, HasOneMainStereoAudioBusEachWayAndNoEventBuses)
{
    EXPECT_EQ (component->getBusCount (kAudio, kInput), 1);
    EXPECT_EQ (component->getBusCount (kAudio, kOutput), 1);
    EXPECT_EQ (component->getBusCount (kEvent, kInput), 0);
    EXPECT_EQ (component->getBusCount (kEvent, kOutput), 0);

    const struct
    {
        BusDirection direction;
        const char16* name;
    } buses[] = {{kInput, u"Input"}, {kOutput, u"Output"}};

    for (const auto& bus : buses)
    {
        BusInfo info{};
        ASSERT_EQ (component->getBusInfo (kAudio, bus.direction, 0, info), kResultTrue);
        EXPECT_EQ (std::u16string (info.name), bus.name);
        EXPECT_EQ (info.busType, kMain);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_NE (info.flags & BusInfo::kDefaultActive, 0u);

        SpeakerArrangement arrangement = SpeakerArr::kEmpty;
        ASSERT_EQ (processor->getBusArrangement (bus.direction, 0, arrangement), kResultTrue);
        EXPECT_EQ (arrangement, SpeakerArr::kStereo);
    }
}

TEST_F (BundleComponent, ProcessesThirtyTwoBitSamplesOnly)
{
    EXPECT_EQ (processor->canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_EQ (processor->canProcessSampleSize (kSample64), kResultFalse);

    EXPECT_EQ (setUpProcessing (kSample64), kResultFalse);
    EXPECT_EQ (setUpProcessing (kSample32), kResultTrue);
}

TEST_F (BundleComponent, ReportsNoLatencyAndNoTailOnceActive)
{
    ASSERT_EQ (setUpProcessing (kSample32), kResultTrue);
    ASSERT_EQ (component->setActive (true), kResultOk);

    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), kNoTail);

    EXPECT_EQ (component->setActive (false), kResultOk);
}

namespace
{
class BundleComponentArrangement : public BundleComponent, public testing::WithParamInterface<ArrangementCase>
{
};
} // namespace

TEST_P (BundleComponentArrangement, IsAcceptedOnlyWhenInputEqualsOutputInMonoOrStereo)
{
    auto request = GetParam();

    const auto result = processor->setBusArrangements (&request.input, 1, &request.output, 1);
    EXPECT_EQ (result, request.accepted ? kResultTrue : kResultFalse);

    if (!request.accepted)
        return;

    SpeakerArrangement input = SpeakerArr::kEmpty;
    SpeakerArrangement output = SpeakerArr::kEmpty;
    ASSERT_EQ (processor->getBusArrangement (kInput, 0, input), kResultTrue);
    ASSERT_EQ (processor->getBusArrangement (kOutput, 0, output), kResultTrue);
    EXPECT_EQ (input, request.input);
    EXPECT_EQ (output, request.output);
}

INSTANTIATE_TEST_SUITE_P (Requests, BundleComponentArrangement,
                          testing::Values (ArrangementCase{SpeakerArr::kMono, SpeakerArr::kStereo, false},
                                           ArrangementCase{SpeakerArr::kStereo, SpeakerArr::kMono, false},
                                           ArrangementCase{SpeakerArr::k51, SpeakerArr::k51, false},
                                           ArrangementCase{SpeakerArr::kStereo, SpeakerArr::kStereo, true},
                                           ArrangementCase{SpeakerArr::kMono, SpeakerArr::kMono, true}));
