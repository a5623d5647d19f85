#pragma once

#include "processor/PedalPluginProcessor.h"

#include <clap/clap.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The processor's parameters as a CLAP host sees them: one per ParameterSpec, in definition
    order, with an id that depends on the parameter's text id only (so it stays when parameters
    are added), in the plain units the processor holds.

    The audio thread changes a parameter without the framework's listener calls, which take a
    lock: it sets the parameter's own value and the value the audio path reads, and marks it
    changed. The main thread later brings the saved-state tree and the window's listeners up to
    date (publishChangesFromAudio). */
class ClapParameters final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ClapParameters (PedalPluginProcessor& processorToPresent);
    ~ClapParameters() override;

    /** Changes made on the main thread by the window (a knob turned, between its gesture's begin
        and end) are queued for the host, which is asked to flush: this names the host. */
    void reportTo (const clap_host& host, const clap_host_params* hostParams) noexcept;

    /** Hands the queued window changes to the host as gesture and value events, allocating
        nothing and taking no lock; from process or flush. */
    void writeWindowChanges (const clap_output_events* out) noexcept;

    /** While one lives, main-thread changes come from the host (a state it loads, the audio
        thread's changes published) and are not reported back to it. */
    class FromHost
    {
    public:
        explicit FromHost (ClapParameters& parametersToQuiet) noexcept;
        ~FromHost();

    private:
        ClapParameters& parameters;
        bool previous;
    };

    static clap_id idFor (const juce::String& parameterId) noexcept;

    std::uint32_t count() const noexcept { return static_cast<std::uint32_t> (entries.size()); }
    bool describe (std::uint32_t index, clap_param_info& info) const;
    bool plainValue (clap_id id, double& value) const noexcept;
    bool valueToText (clap_id id, double value, char* text, std::uint32_t capacity) const;
    bool textToValue (clap_id id, const char* text, double& value) const;

    /** Sets a parameter from a host's event, from any thread, allocating nothing and taking no
        lock. Unknown ids and values that are not numbers are ignored, others clamped to the
        range. Returns whether a parameter was set. */
    bool setFromHost (clap_id id, double plain) noexcept;

    /** Main thread: brings the state tree and the parameters' listeners up to date with what the
        audio thread set since the last call. */
    void publishChangesFromAudio();

    /** The index of the parameter with that id, or -1. */
    int indexOf (clap_id id) const noexcept;

    juce::RangedAudioParameter& parameterAt (int index) const noexcept
    {
        return *entries[(size_t)index].parameter;
    }
    clap_id idAt (int index) const noexcept { return entries[(size_t)index].id; }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void queueWindowChange (int parameterIndex, std::uint16_t eventType, double plainValue);

    /** A change the window made, waiting for the host. */
    struct WindowChange
    {
        clap_id id;
        std::uint16_t eventType;
        double plainValue;
    };
    static constexpr int windowQueueSize = 512;

    struct Entry
    {
        clap_id id;
        juce::RangedAudioParameter* parameter;
        std::atomic<float>* audioValue;
        float minimum;
        float maximum;
        bool isChoice;
        bool isToggle;
    };

    PedalPluginProcessor& processor;
    std::vector<Entry> entries;
    std::atomic<std::uint64_t> changedByAudio{0};
    /** The value each parameter was last set to by setFromHost, which the main thread publishes:
        the parameter's own value can be put back to an earlier one while the tree's listener
        catches up, and would then lose the host's latest. */
    std::array<std::atomic<float>, 64> hostValues{};
    juce::AbstractFifo windowQueue{windowQueueSize};
    std::array<WindowChange, windowQueueSize> windowChanges{};
    const clap_host* reportingHost = nullptr;
    const clap_host_params* reportingParams = nullptr;
    bool hostIsChanging = false; // main thread only
};
