/*
 * Creates a component and a controller from a module's factory, connects them and runs 32-bit
 * float audio through the component in blocks of at most 512 frames. Parameter values given by
 * title are translated to ids through the controller and wait in pendingChanges until the next
 * processed block carries them to the processor. activeChannels holds the channel count the
 * component is running with, zero meaning inactive, so process() sets the buses up again only when
 * that count changes. Refused set-up steps throw std::runtime_error, while shutting down ignores
 * results because the destructor runs it.
 */
#include "BundleInstance.h"

#include "BlockStartChanges.h"
#include "HalvaneClassIds.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <stdexcept>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Interface selects both the pointer type and the iid requested, so the two cannot disagree.
template <typename Interface>
IPtr<Interface> createInitialised (PluginModule& module, const TUID classId, IHostApplication& host)
{
    Interface* raw = nullptr;

    if (module.factory().createInstance (classId, Interface::iid, reinterpret_cast<void**> (&raw)) !=
            kResultOk ||
        raw == nullptr)
        throw std::runtime_error ("the factory cannot create a class of the plug-in");

    // Takes over the reference from createInstance before anything else can throw, so a refused
    // initialize still releases the object.
    auto instance = owned (raw);

    if (instance->initialize (&host) != kResultOk)
        throw std::runtime_error ("a part of the plug-in refuses to initialise");

    return instance;
}

void require (bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error (what);
}
} // namespace

HostApplication& BundleInstance::hostApplication()
{
    // Made on first use: a static object would be built before the SDK's interface identifiers,
    // which live in another file, are initialised.
    static HostApplication application;
    return application;
}

BundleInstance::BundleInstance (PluginModule& module) : BundleInstance (module, hostApplication()) {}

BundleInstance::BundleInstance (PluginModule& module, IHostApplication& host)
{
    // The factory gets the host context before it creates either part. A factory without the third
    // interface is simply used without one.
    if (FUnknownPtr<IPluginFactory3> factory3 (&module.factory()); factory3)
        factory3->setHostContext (&host);

    component = createInitialised<IComponent> (module, HalvaneClassIds::processor, host);
    // A second interface of the same object, not a second object; it holds its own reference.
    processor = FUnknownPtr<IAudioProcessor> (component);
    require (processor != nullptr, "the component is no audio processor");
    controller = createInitialised<IEditController> (module, HalvaneClassIds::controller, host);

    // Hosts connect the two parts before anything else; the framework's controller learns of
    // its processor, and so of the parameters, only then.
    componentConnection = FUnknownPtr<IConnectionPoint> (component);
    controllerConnection = FUnknownPtr<IConnectionPoint> (controller);
    require (componentConnection && controllerConnection, "the parts of the plug-in cannot be connected");
    // Connected in both directions, since each part sends messages only to the peer it was given.
    componentConnection->connect (controllerConnection);
    controllerConnection->connect (componentConnection);
}

// Undoes the constructor in reverse: processing stops, the parts let go of each other while both
// are still alive, then each is terminated. The member pointers release them afterwards. All of
// this runs code of the module, so the module has to outlive the instance.
BundleInstance::~BundleInstance()
{
    deactivate();
    componentConnection->disconnect (controllerConnection);
    controllerConnection->disconnect (componentConnection);
    controller->terminate();
    component->terminate();
}

void BundleInstance::setParameters (const std::map<std::u16string, double>& normalisedValuesByTitle)
{
    // Values are appended, so setting a title twice before a block queues two entries. An unknown
    // title throws, leaving the titles sorted before it already queued.
    for (const auto& [title, value] : normalisedValuesByTitle)
        pendingChanges.emplace_back (parameterIdFor (title), value);
}

void BundleInstance::setControllerValue (const std::u16string& title, double normalisedValue)
{
    // Bypasses pendingChanges: the processor is told nothing from here.
    controller->setParamNormalized (parameterIdFor (title), normalisedValue);
}

double BundleInstance::getControllerValue (const std::u16string& title) const
{
    return controller->getParamNormalized (parameterIdFor (title));
}

// The interfaces take ids, so the title is searched for among the controller's parameters. The
// match is exact and the first one wins; entries whose info cannot be read are skipped.
ParamID BundleInstance::parameterIdFor (const std::u16string& title) const
{
    for (int32 index = 0; index < controller->getParameterCount(); ++index)
    {
        ParameterInfo info{};

        if (controller->getParameterInfo (index, info) == kResultOk && std::u16string (info.title) == title)
            return info.id;
    }

    throw std::runtime_error ("the controller lists no such parameter");
}

void BundleInstance::activate (int numChannels)
{
    // Keeps the component running between process() calls with the same channel count, so its
    // audio history carries on.
    if (activeChannels == numChannels)
        return;

    // VST3 allows a new bus arrangement only while the component is inactive. On first use this
    // does nothing.
    deactivate();
    SpeakerArrangement arrangement = numChannels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    require (processor->setBusArrangements (&arrangement, 1, &arrangement, 1) == kResultTrue,
             "the bus arrangement is refused");

    require (component->activateBus (kAudio, kInput, 0, true) == kResultTrue &&
                 component->activateBus (kAudio, kOutput, 0, true) == kResultTrue,
             "the main buses do not activate");

    // The set-up has to come before setActive, and setProcessing after it; 512 is the largest
    // block the processor must expect.
    ProcessSetup setup{kRealtime, kSample32, blockSize, sampleRate};
    require (processor->setupProcessing (setup) == kResultTrue, "the processing set-up is refused");
    require (component->setActive (true) == kResultOk, "the component does not activate");
    require (processor->setProcessing (true) == kResultOk, "processing does not start");
    // Recorded last, so that a refusal above leaves it at zero and the next call starts the whole
    // sequence again.
    activeChannels = numChannels;
}

void BundleInstance::deactivate()
{
    if (activeChannels == 0)
        return;

    // The reverse order of activate().
    processor->setProcessing (false);
    component->setActive (false);
    activeChannels = 0;
}

// Needs at least one channel, and each channel at least as long as the first, whose length sets
// the number of frames.
void BundleInstance::process (std::vector<std::vector<float>>& channels)
{
    const auto numChannels = static_cast<int> (channels.size());
    activate (numChannels);

    // Separate output buffers, as most hosts hand over, copied back after each block.
    const auto numFrames = channels.front().size();
    // One block long and reused for each block, so the output pointers are set once while the
    // input pointers move along the channels.
    std::vector<std::vector<float>> outputs (channels.size(), std::vector<float> (blockSize));
    std::vector<float*> inputPointers (channels.size());
    std::vector<float*> outputPointers (channels.size());

    for (size_t c = 0; c < channels.size(); ++c)
        outputPointers[c] = outputs[c].data();

    for (size_t start = 0; start < numFrames; start += blockSize)
    {
        // The last block may be shorter: 1200 frames are processed as 512, 512 and 176.
        const auto frames = static_cast<int32> (std::min<size_t> (blockSize, numFrames - start));

        for (size_t c = 0; c < channels.size(); ++c)
            inputPointers[c] = channels[c].data() + start;

        AudioBusBuffers input{};
        input.numChannels = numChannels;
        input.channelBuffers32 = inputPointers.data();
        AudioBusBuffers output{};
        output.numChannels = numChannels;
        output.channelBuffers32 = outputPointers.data();

        BlockStartChanges changes;

        for (const auto& [id, value] : pendingChanges)
            changes.add (id, value);

        // The first block takes all queued changes and later blocks get an empty list. With zero
        // frames the loop never runs and the changes stay queued.
        pendingChanges.clear();

        // Zeroed so that the fields not set below, such as the events and the process context, are
        // null.
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = &changes;

        require (processor->process (data) == kResultOk, "the processor refuses a block");

        // Only the frames of this block are copied, because after a short block the rest of the
        // buffer still holds older samples.
        for (size_t c = 0; c < channels.size(); ++c)
            std::copy (outputs[c].begin(), outputs[c].begin() + frames,
                       channels[c].begin() + static_cast<std::ptrdiff_t> (start));
    }
}

IPtr<IPlugView> BundleInstance::createEditorView()
{
    // createView returns a reference for the caller to release, which owned takes over; a null
    // view stays null.
    return owned (controller->createView (ViewType::kEditor));
}

std::vector<char> BundleInstance::getState() const
{
    MemoryStream stream;
    require (component->getState (&stream) == kResultOk, "the component does not give its state");
    // Copied out because the stream frees its memory on return.
    return std::vector<char> (stream.getData(), stream.getData() + stream.getSize());
}

std::vector<char> BundleInstance::getControllerState() const
{
    // A controller with nothing of its own to keep may answer that it does not implement it.
    MemoryStream stream;
    const auto result = controller->getState (&stream);
    require (result == kResultOk || result == kNotImplemented, "the controller does not give its state");
    return std::vector<char> (stream.getData(), stream.getData() + stream.getSize());
}

bool BundleInstance::setState (const std::vector<char>& bytes)
{
    // The stream reads the caller's bytes in place, and its constructor takes a non-const pointer,
    // hence the cast. Only the component receives the state; telling the controller is left to the
    // caller, and a refusal is returned as false instead of thrown.
    MemoryStream stream (const_cast<char*> (bytes.data()), static_cast<TSize> (bytes.size()));
    return component->setState (&stream) == kResultOk;
}
