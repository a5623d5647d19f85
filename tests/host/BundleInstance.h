#pragma once

#include "PluginModule.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <map>
#include <string>
#include <vector>

// One instance of the plug-in as a host drives it through the raw VST3 interfaces: processor
// component and edit controller from the module's factory, a bus arrangement, processing at
// 48 kHz in blocks, parameter changes at block starts and the component's state.
class BundleInstance
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    // Creates and initialises both parts with the SDK's host application, or with the given one
    // (which must outlive the instance); throws std::runtime_error when a step fails.
    explicit BundleInstance (PluginModule& module);
    BundleInstance (PluginModule& module, Steinberg::Vst::IHostApplication& host);
    ~BundleInstance();

    // The SDK's host application, which both parts get as their context.
    static Steinberg::Vst::HostApplication& hostApplication();

    BundleInstance (const BundleInstance&) = delete;
    BundleInstance& operator= (const BundleInstance&) = delete;

    // The normalised value for each parameter title ("Field", "Mode", ...) that the controller
    // lists, handed to the processor with the next block.
    void setParameters (const std::map<std::u16string, double>& normalisedValuesByTitle);

    // Tells the edit controller of a new normalised value at once, as a host playing automation
    // does while the editor is open.
    void setControllerValue (const std::u16string& title, double normalisedValue);

    // The normalised value the edit controller holds for the parameter, as a host reads it.
    double getControllerValue (const std::u16string& title) const;

    // Processes every channel (one or two, in and out alike) in place, block by block, after
    // activating the component with that many channels. Throws when the component refuses.
    void process (std::vector<std::vector<float>>& channels);

    // The controller's "editor" view, or null when it offers none.
    Steinberg::IPtr<Steinberg::IPlugView> createEditorView();

    std::vector<char> getState() const;
    bool setState (const std::vector<char>& bytes);

    // The two parts, for what a host does with them directly (loading a preset file, say).
    Steinberg::Vst::IComponent* getComponent() const { return component; }
    Steinberg::Vst::IEditController* getController() const { return controller; }

    // What the edit controller writes as its own state; empty when it keeps none.
    std::vector<char> getControllerState() const;

private:
    void activate (int numChannels);
    void deactivate();
    Steinberg::Vst::ParamID parameterIdFor (const std::u16string& title) const;

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> pendingChanges;
    int activeChannels = 0;
};
