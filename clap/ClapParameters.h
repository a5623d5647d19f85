#pragma once

#include "processor/PedalPluginProcessor.h"

#include <clap/clap.h>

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
class ClapParameters
{
public:
    explicit ClapParameters (PedalPluginProcessor& processorToPresent);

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
};
