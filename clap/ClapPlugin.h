#pragma once

#include "clap/ClapEditorWindow.h"
#include "clap/ClapParameters.h"
#include "processor/PedalPluginProcessor.h"

#include <clap/clap.h>

#include <memory>

/** One instance of the pedal as a CLAP plug-in: the clap_plugin the host holds, around the same
    processor the VST3 wraps. The host's calls arrive through the static functions, which find the
    instance in plugin_data. */
class ClapPlugin
{
public:
    static const clap_plugin_descriptor& descriptor() noexcept;

    /** A new instance for that host, or null when the host is not one this plug-in can serve. */
    static const clap_plugin* create (const clap_host* host);

    ~ClapPlugin();

private:
    explicit ClapPlugin (const clap_host* host);

    bool init();
    bool activate (double sampleRate, std::uint32_t maximumFrames);
    void deactivate();
    clap_process_status process (const clap_process& process) noexcept;
    const void* extension (const char* id) const noexcept;
    void onMainThread();

    bool isMainThread() const noexcept;
    bool isAudioThread() const noexcept;

    // Parameter events and the block cut at each of them.
    void applyParameterEvent (const clap_event_header& header) noexcept;
    void applyEventsUpTo (const clap_input_events* events, std::uint32_t& next, std::uint32_t count,
                          std::uint32_t frame) noexcept;
    void processRange (const clap_process& process, std::uint32_t start, std::uint32_t end) noexcept;
    void flush (const clap_input_events* in, const clap_output_events* out);

    // Audio ports and their two layouts.
    std::uint32_t channelCount() const noexcept;
    bool selectLayout (clap_id configId);
    bool applyLayout (int channels);

    // The window, on the main thread only.
    bool createWindow (const char* api, bool isFloating);
    ClapEditorWindow* windowOnMainThread() const noexcept;

    bool saveState (const clap_ostream& stream);
    bool loadState (const clap_istream& stream);
    bool loadStateBytes (const juce::MemoryBlock& bytes);
    bool loadPreset (std::uint32_t kind, const char* location, const char* loadKey);

    static ClapPlugin& from (const clap_plugin* plugin) noexcept;
    static void fillPlugin (clap_plugin& plugin, ClapPlugin* self) noexcept;

    struct Extensions;

    clap_plugin plugin{};
    const clap_host* host = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;
    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_preset_load* hostPresetLoad = nullptr;

    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<PedalPluginProcessor> processor;
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<ClapEditorWindow> window; // goes before the processor it shows
    juce::AudioBuffer<float> block;           // refers to the host's channels, never owns any
    juce::MidiBuffer noMidi;
    int layoutChannels = 2;
    bool active = false;
    bool processing = false;
};
