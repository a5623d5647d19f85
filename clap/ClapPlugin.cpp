/*
 * Presents one PedalPluginProcessor to a CLAP host through C function tables. The host calls a
 * static function, which finds its ClapPlugin through plugin_data and passes the call on. In
 * process, the input is copied to the output, the block is cut at the times of the host's events,
 * and the processor renders each piece in place. Parameter changes go through ClapParameters:
 * events set values at once on the calling thread, and the saved-state tree follows later on the
 * main thread. init must succeed before the calls that use the processor or the parameters, and
 * activate must succeed before process renders.
 */
#include "clap/ClapPlugin.h"

#include "clap/ClapPresetFiles.h"
#include "processor/PedalPresetFile.h"
#include "processor/StateReader.h"

#include <cstring>

namespace
{
// The input and the output port share this id, which lets portInfo name them as an in-place pair.
constexpr clap_id mainPortId = 0;
constexpr clap_id stereoLayoutId = 0;
constexpr clap_id monoLayoutId = 1;
constexpr int stereoChannels = 2;
constexpr int monoChannels = 1;
// Must match the indices that layoutInfo tells apart: 0 for stereo, 1 for mono.
constexpr std::uint32_t layoutCount = 2;
// Sizes the channel pointer array in processRange, so no layout may have more channels than this.
constexpr int maximumChannels = 2;
// A saved state is a few hundred bytes; a stream that goes on past this is not one.
constexpr std::size_t maximumStateBytes = 1 << 24;
// Size of the stack buffer that loadState reads through; longer states arrive in several reads.
constexpr std::size_t stateChunkBytes = 4096;

// The host walks this list until the null pointer, so that entry has to stay last.
const char* const features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_CHORUS,
                                CLAP_PLUGIN_FEATURE_STEREO, CLAP_PLUGIN_FEATURE_MONO, nullptr};

// Hosts recognise the plug-in by the id string in saved sessions; a changed id would make it a
// different plug-in to them.
const clap_plugin_descriptor halvaneDescriptor{
    CLAP_VERSION_INIT, "com.corvessa.halvane",   "Halvane", "Corvessa", "", "", "",
    "0.3.0",           "Electromagnetic chorus", features};

// Any id other than mono's counts as stereo here, so selectLayout refuses unknown ids before it
// asks.
int channelsOf (clap_id layoutId)
{
    return layoutId == monoLayoutId ? monoChannels : stereoChannels;
}

const char* portTypeFor (int channels)
{
    return channels == monoChannels ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
}
} // namespace

// The functions behind the extension tables. They turn the C calls into calls on the instance, and
// check most pointers from the host here, so that the methods behind them can take references.
struct ClapPlugin::Extensions
{
    // One port in each direction, so the direction flag makes no difference.
    static std::uint32_t portCount (const clap_plugin*, bool) noexcept { return 1; }

    static bool portInfo (const clap_plugin* plugin, std::uint32_t index, bool isInput,
                          clap_audio_port_info* info)
    {
        // The only valid index is 0, as portCount answers 1.
        if (index != 0 || info == nullptr)
            return false;
        // Follows the layout selected last, so the host has to ask again after selectLayout has
        // changed it.
        const auto channels = from (plugin).channelCount();
        std::memset (info, 0, sizeof (*info));
        info->id = mainPortId;
        juce::String (isInput ? "Input" : "Output").copyToUTF8 (info->name, CLAP_NAME_SIZE);
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = channels;
        info->port_type = portTypeFor (static_cast<int> (channels));
        // Names the port of the opposite direction that may share its buffers. The host may then
        // pass the same memory for input and output, which process recognises by equal pointers
        // and does not copy.
        info->in_place_pair = mainPortId;
        return true;
    }

    static std::uint32_t layoutsCount (const clap_plugin*) noexcept { return layoutCount; }

    static bool layoutInfo (const clap_plugin*, std::uint32_t index, clap_audio_ports_config* config)
    {
        if (index >= layoutCount || config == nullptr)
            return false;
        // Index 0 is stereo, the layout listed first; the id returned here is what the host later
        // passes to selectLayout.
        const auto id = index == 0 ? stereoLayoutId : monoLayoutId;
        const auto channels = channelsOf (id);
        std::memset (config, 0, sizeof (*config));
        config->id = id;
        juce::String (channels == monoChannels ? "Mono" : "Stereo").copyToUTF8 (config->name, CLAP_NAME_SIZE);
        config->input_port_count = 1;
        config->output_port_count = 1;
        config->has_main_input = true;
        // Input and output get the same width, as applyLayout sets one channel set on both buses.
        config->main_input_channel_count = static_cast<std::uint32_t> (channels);
        config->main_input_port_type = portTypeFor (channels);
        config->has_main_output = true;
        config->main_output_channel_count = static_cast<std::uint32_t> (channels);
        config->main_output_port_type = portTypeFor (channels);
        return true;
    }

    static bool selectLayout (const clap_plugin* plugin, clap_id id)
    {
        return from (plugin).selectLayout (id);
    }

    static std::uint32_t parameterCount (const clap_plugin* plugin) noexcept
    {
        return from (plugin).parameters->count();
    }

    static bool parameterInfo (const clap_plugin* plugin, std::uint32_t index, clap_param_info* info)
    {
        return info != nullptr && from (plugin).parameters->describe (index, *info);
    }

    static bool parameterValue (const clap_plugin* plugin, clap_id id, double* value) noexcept
    {
        return value != nullptr && from (plugin).parameters->plainValue (id, *value);
    }

    // A null text or a size of zero is refused by ClapParameters::valueToText, so neither is
    // checked here.
    static bool valueToText (const clap_plugin* plugin, clap_id id, double value, char* text,
                             std::uint32_t size)
    {
        return from (plugin).parameters->valueToText (id, value, text, size);
    }

    static bool textToValue (const clap_plugin* plugin, clap_id id, const char* text, double* value)
    {
        return value != nullptr && from (plugin).parameters->textToValue (id, text, *value);
    }

    static void flush (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out)
    {
        from (plugin).flush (in, out);
    }

    static bool save (const clap_plugin* plugin, const clap_ostream* stream)
    {
        return stream != nullptr && from (plugin).saveState (*stream);
    }

    static bool load (const clap_plugin* plugin, const clap_istream* stream)
    {
        return stream != nullptr && from (plugin).loadState (*stream);
    }

    static std::uint32_t latency (const clap_plugin* plugin) noexcept
    {
        // Clamped before the cast, because a negative count would wrap: -1 would be reported as
        // 4294967295 samples.
        return static_cast<std::uint32_t> (juce::jmax (0, from (plugin).processor->getLatencySamples()));
    }

    static std::uint32_t tail (const clap_plugin*) noexcept { return 0; }

    // The pedal sounds the same whether it plays live or renders offline.
    static bool hasHardRealtimeRequirement (const clap_plugin*) noexcept { return false; }
    static bool setRenderMode (const clap_plugin*, clap_plugin_render_mode) noexcept { return true; }

    static bool isApiSupported (const clap_plugin*, const char* api, bool isFloating) noexcept
    {
        return ClapEditorWindow::supports (api, isFloating);
    }

    static bool preferredApi (const clap_plugin*, const char** api, bool* isFloating) noexcept
    {
        // An empty API name means there is no window to offer; the host's two variables are then
        // left untouched.
        if (api == nullptr || isFloating == nullptr || *ClapEditorWindow::preferredApi() == '\0')
            return false;
        *api = ClapEditorWindow::preferredApi();
        *isFloating = false;
        return true;
    }

    static bool createWindow (const clap_plugin* plugin, const char* api, bool isFloating)
    {
        return from (plugin).createWindow (api, isFloating);
    }

    static void destroyWindow (const clap_plugin* plugin)
    {
        // Does nothing on another thread. Once the window is gone, createWindow may make a new
        // one.
        if (from (plugin).isMainThread())
            from (plugin).window.reset();
    }

    // The window follows the system's scale by itself.
    static bool setScale (const clap_plugin*, double) noexcept { return false; }

    static bool windowSize (const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height)
    {
        // Null when no window has been created and also when the call comes from another thread;
        // the window functions below fail or do nothing in both cases.
        auto* window = from (plugin).windowOnMainThread();
        return window != nullptr && width != nullptr && height != nullptr &&
               window->getSize (*width, *height);
    }

    static bool canResize (const clap_plugin*) noexcept { return true; }

    static bool resizeHints (const clap_plugin* plugin, clap_gui_resize_hints* hints)
    {
        auto* window = from (plugin).windowOnMainThread();
        if (window == nullptr || hints == nullptr)
            return false;
        window->resizeHints (*hints);
        return true;
    }

    static bool adjustSize (const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height)
    {
        auto* window = from (plugin).windowOnMainThread();
        return window != nullptr && width != nullptr && height != nullptr &&
               window->adjustSize (*width, *height);
    }

    static bool setSize (const clap_plugin* plugin, std::uint32_t width, std::uint32_t height)
    {
        auto* window = from (plugin).windowOnMainThread();
        return window != nullptr && window->setSize (width, height);
    }

    static bool setParent (const clap_plugin* plugin, const clap_window* parent)
    {
        auto* window = from (plugin).windowOnMainThread();
        return window != nullptr && parent != nullptr && window->setParent (*parent);
    }

    // A transient parent and a suggested title matter to floating windows, while preferredApi asks
    // for an embedded one.
    static bool setTransient (const clap_plugin*, const clap_window*) noexcept { return false; }
    static void suggestTitle (const clap_plugin*, const char*) noexcept {}

    static bool showWindow (const clap_plugin* plugin)
    {
        auto* window = from (plugin).windowOnMainThread();
        return window != nullptr && window->show();
    }

    static bool hideWindow (const clap_plugin* plugin)
    {
        auto* window = from (plugin).windowOnMainThread();
        return window != nullptr && window->hide();
    }

    static void onTimer (const clap_plugin* plugin, clap_id timer)
    {
        if (auto* window = from (plugin).windowOnMainThread())
            window->onTimer (timer);
    }

    // The flags saying what happened on the descriptor are dropped; the window is told only which
    // one it was.
    static void onFd (const clap_plugin* plugin, int fd, clap_posix_fd_flags_t)
    {
        if (auto* window = from (plugin).windowOnMainThread())
            window->onFd (fd);
    }

    static bool loadPreset (const clap_plugin* plugin, std::uint32_t kind, const char* location,
                            const char* key)
    {
        return from (plugin).loadPreset (kind, location, key);
    }

    // The tables are filled by position, so the order must be that of the fields in the CLAP
    // structs. Some neighbours share a signature, such as showWindow and hideWindow, and would
    // still compile if swapped.
    static constexpr clap_plugin_preset_load presetLoad{loadPreset};
    static constexpr clap_plugin_gui gui{isApiSupported, preferredApi, createWindow, destroyWindow,
                                         setScale,       windowSize,   canResize,    resizeHints,
                                         adjustSize,     setSize,      setParent,    setTransient,
                                         suggestTitle,   showWindow,   hideWindow};
    static constexpr clap_plugin_timer_support timerSupport{onTimer};
    static constexpr clap_plugin_posix_fd_support fdSupport{onFd};
    static constexpr clap_plugin_audio_ports audioPorts{portCount, portInfo};
    static constexpr clap_plugin_audio_ports_config audioPortsConfig{layoutsCount, layoutInfo, selectLayout};
    // parameterInfo takes an index from 0 to the count, while the functions after it take the
    // parameter's id.
    static constexpr clap_plugin_params params{parameterCount, parameterInfo, parameterValue,
                                               valueToText,    textToValue,   flush};
    static constexpr clap_plugin_state state{save, load};
    static constexpr clap_plugin_latency latencyExtension{latency};
    static constexpr clap_plugin_tail tailExtension{tail};
    static constexpr clap_plugin_render render{hasHardRealtimeRequirement, setRenderMode};
};

const clap_plugin_descriptor& ClapPlugin::descriptor() noexcept
{
    return halvaneDescriptor;
}

// Returns the address of the plugin member inside a heap object that the host now owns; it is
// freed only by the destroy function set in fillPlugin. A null or incompatible host gets null and
// nothing is allocated.
const clap_plugin* ClapPlugin::create (const clap_host* host)
{
    if (host == nullptr || !clap_version_is_compatible (host->clap_version))
        return nullptr;
    return &(new ClapPlugin (host))->plugin;
}

// Only the function table is filled here. The host's extensions, the processor and the parameters
// wait for init, since CLAP allows asking the host for extensions only from then on.
ClapPlugin::ClapPlugin (const clap_host* hostToServe) : host (hostToServe)
{
    fillPlugin (plugin, this);
}

ClapPlugin::~ClapPlugin() = default;

// Relies on plugin_data, which fillPlugin sets in the constructor, so it works for plug-ins made
// by create and must not be given null.
ClapPlugin& ClapPlugin::from (const clap_plugin* plugin) noexcept
{
    return *static_cast<ClapPlugin*> (plugin->plugin_data);
}

void ClapPlugin::fillPlugin (clap_plugin& plugin, ClapPlugin* self) noexcept
{
    plugin.desc = &halvaneDescriptor;
    plugin.plugin_data = self;
    // These lambdas capture nothing, which is what lets them convert to the plain C function
    // pointers of clap_plugin.
    plugin.init = [] (const clap_plugin* p) { return from (p).init(); };
    // Ends the instance that create allocated; the clap_plugin itself lies inside it, so the
    // pointer is dead afterwards.
    plugin.destroy = [] (const clap_plugin* p) { delete &from (p); };
    plugin.activate = [] (const clap_plugin* p, double rate, std::uint32_t, std::uint32_t maximumFrames)
    { return from (p).activate (rate, maximumFrames); };
    plugin.deactivate = [] (const clap_plugin* p) { from (p).deactivate(); };
    // The assignment yields true, which is also the answer to the host that processing may start.
    plugin.start_processing = [] (const clap_plugin* p) { return from (p).processing = true; };
    plugin.stop_processing = [] (const clap_plugin* p) { from (p).processing = false; };
    plugin.reset = [] (const clap_plugin*) {};
    plugin.process = [] (const clap_plugin* p, const clap_process* process)
    { return process != nullptr ? from (p).process (*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin* p, const char* id) { return from (p).extension (id); };
    plugin.on_main_thread = [] (const clap_plugin* p) { from (p).onMainThread(); };
}

bool ClapPlugin::init()
{
    // Fetched first, because isMainThread below relies on it. Extensions the host lacks stay null,
    // and the code that uses them checks for that.
    threadCheck =
        static_cast<const clap_host_thread_check*> (host->get_extension (host, CLAP_EXT_THREAD_CHECK));
    hostParams = static_cast<const clap_host_params*> (host->get_extension (host, CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state*> (host->get_extension (host, CLAP_EXT_STATE));
    hostPresetLoad =
        static_cast<const clap_host_preset_load*> (host->get_extension (host, CLAP_EXT_PRESET_LOAD));
    // Hosts made before preset-load was final offer it under its draft id only, the same layout.
    if (hostPresetLoad == nullptr)
        hostPresetLoad = static_cast<const clap_host_preset_load*> (
            host->get_extension (host, CLAP_EXT_PRESET_LOAD_COMPAT));
    if (!isMainThread())
        return false;

    processor.reset (dynamic_cast<PedalPluginProcessor*> (createPluginFilter()));
    if (processor == nullptr)
        return false;

    // ClapParameters keeps a reference to the processor and listens to its parameters, so the
    // processor has to exist first and must outlive it.
    parameters = std::make_unique<ClapParameters> (*processor);
    parameters->reportTo (*host, hostParams);
    // Puts the processor's buses in step with layoutChannels, the width that process and portInfo
    // go by; init fails if the processor refuses it.
    return applyLayout (layoutChannels);
}

bool ClapPlugin::createWindow (const char* api, bool isFloating)
{
    // One window at a time: a second request fails until destroyWindow has run.
    if (!isMainThread() || window != nullptr || !ClapEditorWindow::supports (api, isFloating))
        return false;
    window = std::make_unique<ClapEditorWindow> (*processor, *host);
    return true;
}

ClapEditorWindow* ClapPlugin::windowOnMainThread() const noexcept
{
    return isMainThread() ? window.get() : nullptr;
}

// A host without the thread-check extension gets true here and from isAudioThread, so that the
// checks never block it. Code that has to tell the two threads apart must therefore ask both, as
// flush does.
bool ClapPlugin::isMainThread() const noexcept
{
    return threadCheck == nullptr || threadCheck->is_main_thread (host);
}

bool ClapPlugin::isAudioThread() const noexcept
{
    return threadCheck == nullptr || threadCheck->is_audio_thread (host);
}

// Compares the text of the id, not its address, and answers null for one not in the table, which
// tells the host it is unsupported. The pointers returned are to static tables and stay valid
// beyond the instance.
const void* ClapPlugin::extension (const char* id) const noexcept
{
    if (id == nullptr)
        return nullptr;

    const std::pair<const char*, const void*> known[] = {
        {CLAP_EXT_AUDIO_PORTS, &Extensions::audioPorts},
        {CLAP_EXT_AUDIO_PORTS_CONFIG, &Extensions::audioPortsConfig},
        {CLAP_EXT_PARAMS, &Extensions::params},
        {CLAP_EXT_STATE, &Extensions::state},
        {CLAP_EXT_LATENCY, &Extensions::latencyExtension},
        {CLAP_EXT_TAIL, &Extensions::tailExtension},
        {CLAP_EXT_RENDER, &Extensions::render},
        {CLAP_EXT_GUI, &Extensions::gui},
        {CLAP_EXT_PRESET_LOAD, &Extensions::presetLoad},
        {CLAP_EXT_PRESET_LOAD_COMPAT, &Extensions::presetLoad},
        {CLAP_EXT_TIMER_SUPPORT, &Extensions::timerSupport},
#if JUCE_LINUX
        {CLAP_EXT_POSIX_FD_SUPPORT, &Extensions::fdSupport},
#endif
    };
    for (const auto& [name, extension] : known)
        if (std::strcmp (name, id) == 0)
            return extension;
    return nullptr;
}

std::uint32_t ClapPlugin::channelCount() const noexcept
{
    return static_cast<std::uint32_t> (layoutChannels);
}

// layoutChannels changes only after the processor has accepted the buses, so after a refusal the
// old width still holds for both.
bool ClapPlugin::applyLayout (int channels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (!processor->setBusesLayout (layout))
        return false;
    layoutChannels = channels;
    return true;
}

bool ClapPlugin::selectLayout (clap_id configId)
{
    // Layouts change only while the host has the plug-in deactivated, on the main thread.
    if (active || !isMainThread() || (configId != stereoLayoutId && configId != monoLayoutId))
        return false;
    return applyLayout (channelsOf (configId));
}

bool ClapPlugin::activate (double sampleRate, std::uint32_t maximumFrames)
{
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (active || !isMainThread() || !(sampleRate > 0.0) || maximumFrames == 0)
        return false;

    // The processor takes an int. Without the limit a host's 4294967295 would become -1; with it,
    // 16777216 frames are announced.
    const auto frames = static_cast<int> (juce::jmin<std::uint32_t> (maximumFrames, 1u << 24));
    processor->setRateAndBufferSizeDetails (sampleRate, frames);
    processor->prepareToPlay (sampleRate, frames);
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    // A plug-in that is not active has nothing to release, so a repeated call does nothing.
    if (!active)
        return;
    processor->releaseResources();
    active = false;
    processing = false;
    // Brings over what the last blocks set, so the tree and the window are up to date even if the
    // requested main-thread callback has not come yet.
    parameters->publishChangesFromAudio();
}

// Answers the request_callback made in applyParameterEvent. Several requests may end in one call,
// since publishing takes all marked parameters at once and does nothing when none are.
void ClapPlugin::onMainThread()
{
    parameters->publishChangesFromAudio();
}

void ClapPlugin::applyParameterEvent (const clap_event_header& header) noexcept
{
    // Type numbers have their CLAP meaning only in the core space, and the size must cover the
    // whole value event before the header is read as one. Other events are skipped.
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE ||
        header.size < sizeof (clap_event_param_value))
        return;

    const auto& event = reinterpret_cast<const clap_event_param_value&> (header);
    // The value already counts for the audio; the callback is only for the tree and the listeners,
    // which must be updated on the main thread. Unknown ids and NaN ask for none.
    if (parameters->setFromHost (event.param_id, event.value) && host->request_callback != nullptr)
        host->request_callback (host);
}

// Applies events from next on and stops at the first one later than frame. The caller keeps next
// between calls, so each event is used once and in list order. With events at 0, 100 and 100,
// frame 0 takes the first and frame 100 the other two.
void ClapPlugin::applyEventsUpTo (const clap_input_events* events, std::uint32_t& next, std::uint32_t count,
                                  std::uint32_t frame) noexcept
{
    // An event whose time lies before the frame (out of order, or before the block) lands on it.
    for (; next < count; ++next)
    {
        const auto* header = events->get (events, next);
        if (header == nullptr)
            continue;
        if (header->time > frame)
            break;
        applyParameterEvent (*header);
    }
}

clap_process_status ClapPlugin::process (const clap_process& process) noexcept
{
    // Refuses to render unless the first output has 32-bit buffers for the whole layout; after
    // this, the layout's channels can be indexed without another check.
    if (!active || process.audio_outputs_count < 1 || process.audio_outputs == nullptr ||
        process.audio_outputs[0].data32 == nullptr ||
        process.audio_outputs[0].channel_count < static_cast<std::uint32_t> (layoutChannels))
        return CLAP_PROCESS_ERROR;

    const auto frames = process.frames_count;
    const auto& output = process.audio_outputs[0];
    // A missing or too narrow input is no error: the block is rendered from silence.
    const bool hasInput =
        process.audio_inputs_count >= 1 && process.audio_inputs != nullptr &&
        process.audio_inputs[0].data32 != nullptr &&
        process.audio_inputs[0].channel_count >= static_cast<std::uint32_t> (layoutChannels);

    // The processor works in place on the output, so the input has to be there before the first
    // piece is rendered. Equal pointers need no copy, and memmove allows for buffers that partly
    // overlap.
    for (int channel = 0; channel < layoutChannels; ++channel)
    {
        float* out = output.data32[channel];
        const float* in = hasInput ? process.audio_inputs[0].data32[channel] : nullptr;
        if (in == nullptr)
            std::memset (out, 0, frames * sizeof (float));
        else if (in != out)
            std::memmove (out, in, frames * sizeof (float));
    }

    // These events carry time 0. Once the host's list is full, the rest stays queued for the next
    // block or flush.
    parameters->writeWindowChanges (process.out_events);

    const auto* events = process.in_events;
    const auto eventCount = events != nullptr && events->size != nullptr ? events->size (events) : 0u;
    std::uint32_t next = 0;

    // Each pass applies the events due at position and renders up to the next one. With 512 frames
    // and events at 0, 100 and 700, the pieces are 0 to 100 and 100 to 512, and the last event is
    // applied after the loop. A block of no frames skips the loop but still takes its events.
    for (std::uint32_t position = 0; position < frames;)
    {
        applyEventsUpTo (events, next, eventCount, position);
        auto end = frames;
        // The lower limit of position + 1 makes every pass advance by at least one frame, and the
        // upper one keeps the piece inside the block. Events of other types cut the block too,
        // although they change nothing.
        if (next < eventCount)
            if (const auto* header = events->get (events, next); header != nullptr)
                end = juce::jlimit (position + 1, frames, header->time);
        processRange (process, position, end);
        position = end;
    }
    // Events timed past the block take effect from the next one.
    applyEventsUpTo (events, next, eventCount, std::numeric_limits<std::uint32_t>::max());

    // Claims no channel to be constant, so the host has to read all samples.
    process.audio_outputs[0].constant_mask = 0;
    return CLAP_PROCESS_CONTINUE;
}

// Renders the frames from start up to, but not including, end. The block only points into the
// host's output buffers, so nothing is copied and the result is already in place.
void ClapPlugin::processRange (const clap_process& process, std::uint32_t start, std::uint32_t end) noexcept
{
    float* channels[maximumChannels] = {};
    for (int channel = 0; channel < layoutChannels; ++channel)
        channels[channel] = process.audio_outputs[0].data32[channel];

    block.setDataToReferTo (channels, layoutChannels, static_cast<int> (start),
                            static_cast<int> (end - start));
    processor->processBlock (block, noMidi);
}

// Exchanges parameter changes without rendering. Event times mean nothing here, so the largest
// frame number lets every event through.
void ClapPlugin::flush (const clap_input_events* in, const clap_output_events* out)
{
    parameters->writeWindowChanges (out);
    if (in != nullptr && in->size != nullptr)
    {
        std::uint32_t next = 0;
        applyEventsUpTo (in, next, in->size (in), std::numeric_limits<std::uint32_t>::max());
    }
    // A host without the thread check answers yes to both, and then nothing is published here, as
    // this might be the audio thread. The callback requested for each change does it instead.
    if (isMainThread() && !isAudioThread())
        parameters->publishChangesFromAudio();
}

bool ClapPlugin::saveState (const clap_ostream& stream)
{
    if (!isMainThread() || stream.write == nullptr)
        return false;

    // The state is saved from the tree, which lags behind the audio thread; without this, the
    // host's latest values would be missing.
    parameters->publishChangesFromAudio();
    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);

    const auto* data = static_cast<const char*> (bytes.getData());
    // A stream may take fewer bytes than offered: of 1000 it may take 600, and the next pass
    // offers the other 400. Zero counts as failure, since the loop would otherwise never end.
    for (std::size_t written = 0; written < bytes.getSize();)
    {
        const auto result = stream.write (&stream, data + written, bytes.getSize() - written);
        if (result <= 0)
            return false;
        written += static_cast<std::size_t> (result);
    }
    return true;
}

bool ClapPlugin::loadState (const clap_istream& stream)
{
    if (!isMainThread() || stream.read == nullptr)
        return false;

    juce::MemoryBlock bytes;
    char chunk[stateChunkBytes];
    for (;;)
    {
        const auto result = stream.read (&stream, chunk, sizeof (chunk));
        // A count above the chunk's size cannot be true, and appending that many bytes would read
        // past the buffer.
        if (result < 0 || static_cast<std::uint64_t> (result) > sizeof (chunk))
            return false;
        if (result == 0)
            break;
        // Checked before appending, so the block never grows beyond the limit however long the
        // stream goes on.
        if (bytes.getSize() + static_cast<std::size_t> (result) > maximumStateBytes)
            return false;
        bytes.append (chunk, static_cast<std::size_t> (result));
    }

    return loadStateBytes (bytes);
}

// Shared by loadState and loadPreset. The bytes are unwrapped and test-read before anything is
// changed, so a refused state leaves the current sound as it was.
bool ClapPlugin::loadStateBytes (const juce::MemoryBlock& bytes)
{
    // A .vstpreset's component state carries the VST3 wrapper's trailer behind the block.
    const auto* first = static_cast<const char*> (bytes.getData());
    juce::MemoryBlock block;
    if (PedalPresetFile::processorStateIn (std::vector<char> (first, first + bytes.getSize()), block)
            .failed() ||
        !StateReader::read (block.getData(), block.getSize(), processor->apvts.state.getType(), {})
             .has_value())
        return false;

    // Clears the marks of changes made before the load. If they were left, the next publish would
    // write those older values over the loaded ones in the tree.
    parameters->publishChangesFromAudio();
    {
        // While this lives, the listener calls caused by the load are not queued as if the user
        // had turned knobs. The host learns of the new values from the rescan below.
        const ClapParameters::FromHost loading (*parameters);
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }
    if (hostParams != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

bool ClapPlugin::loadPreset (std::uint32_t kind, const char* location, const char* loadKey)
{
    if (!isMainThread())
        return false;

    // Tells the host why, if it offers preset-load, and returns false, so that each failure below
    // is a single return.
    const auto refuse = [&] (const std::string& why)
    {
        if (hostPresetLoad != nullptr)
            hostPresetLoad->on_error (host, kind, location, loadKey, 0, why.c_str());
        return false;
    };
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || location == nullptr)
        return refuse ("Halvane's presets are files");

    juce::MemoryBlock state;
    if (const auto result = PedalPresetFile::readFile (juce::File (juce::String::fromUTF8 (location)), state);
        result.failed())
        return refuse (result.getErrorMessage().toStdString());
    // readFile has only taken the state out of the file; whether it belongs to this processor is
    // decided here.
    if (!loadStateBytes (state))
        return refuse ("its component state is not a Halvane state");

    // Sent only after the state is in place, so the host can mark the preset as the current one.
    if (hostPresetLoad != nullptr)
        hostPresetLoad->loaded (host, kind, location, loadKey);
    return true;
}
