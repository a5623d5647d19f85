/*
 * Drives a single plug-in instance through the CLAP life cycle for the tests and throws when a
 * step is refused. The flags active and processing record how far the instance has come, so that
 * activation and start_processing happen once and deactivate() undoes just what was done. render()
 * activates, cuts its input into blocks and sends them through process(), which starts processing
 * at the first block. Calls that belong to the audio thread are made under an AudioThreadScope,
 * the others on the calling thread as it is. State and parameter access go through the plug-in's
 * extensions, looked up anew at each call.
 */
#include "ClapInstance.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include "ClapStreams.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

ClapInstance::ClapInstance (const ClapModule& module, ClapHost& hostToUse, const std::string& pluginId)
    : host (hostToUse)
{
    const auto& factory = module.factory();
    std::string id = pluginId;
    if (id.empty())
    {
        if (factory.get_plugin_count (&factory) == 0)
            throw std::runtime_error (module.path() + ": the factory holds no plug-in");
        id = factory.get_plugin_descriptor (&factory, 0)->id;
    }

    instance = factory.create_plugin (&factory, host.get(), id.c_str());
    if (instance == nullptr)
        throw std::runtime_error (module.path() + ": create_plugin refused " + id);
    // A constructor that throws gets no destructor call, so the instance that refused init is
    // destroyed here, before the throw.
    if (!instance->init (instance))
    {
        instance->destroy (instance);
        throw std::runtime_error (module.path() + ": init of " + id + " refused");
    }
}

ClapInstance::~ClapInstance()
{
    deactivate();
    instance->destroy (instance);
}

void ClapInstance::activate (double sampleRate, std::uint32_t maximumFrames)
{
    if (active)
        return;
    if (!instance->activate (instance, sampleRate, 1, maximumFrames))
        throw std::runtime_error ("activate refused");
    active = true;
}

void ClapInstance::deactivate()
{
    // Processing stops before deactivation, the reverse of the order in which they began. The
    // scope ends with this block, so stop_processing runs as the audio thread and deactivate below
    // does not. With both flags false nothing is called, which lets the destructor call this after
    // an explicit deactivate().
    if (processing)
    {
        ClapHost::AudioThreadScope audioThread;
        instance->stop_processing (instance);
        processing = false;
    }
    if (active)
    {
        instance->deactivate (instance);
        active = false;
    }
}

clap_process_status ClapInstance::process (float* const* input, float* const* output, std::uint32_t channels,
                                           std::uint32_t frames, const ClapEvents& events, bool inPlace)
{
    // The scope covers both start_processing and process. Activation is not done here: the caller
    // has called activate() before, as render() does.
    ClapHost::AudioThreadScope audioThread;
    if (!processing)
    {
        if (!instance->start_processing (instance))
            throw std::runtime_error ("start_processing refused");
        processing = true;
    }

    clap_audio_buffer in{};
    in.data32 = const_cast<float**> (input);
    in.channel_count = channels;
    clap_audio_buffer out{};
    // The flag alone chooses in-place work: input and output then share the same channel pointers
    // and the plug-in overwrites its input.
    out.data32 = const_cast<float**> (inPlace ? input : output);
    out.channel_count = channels;

    clap_process process{};
    process.steady_time = steadyTime;
    process.frames_count = frames;
    process.audio_inputs = &in;
    process.audio_outputs = &out;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = events.input();
    process.out_events = events.output();
    // The block already holds the old count, so the first block starts at 0 and, after 512 frames,
    // the next at 512. The count runs on through later renders and is not reset by deactivate().
    steadyTime += frames;
    return instance->process (instance, &process);
}

ClapInstance::Channels ClapInstance::render (const Channels& input, double sampleRate,
                                             std::uint32_t blockSize, const std::vector<TimedChange>& changes)
{
    // Does nothing on an instance that is already active, which then keeps the rate and block
    // limit it was first activated with.
    activate (sampleRate, blockSize);
    const auto channels = static_cast<std::uint32_t> (input.size());
    // The first channel sets the length for all, so the others must hold at least as many frames.
    const auto length = input.empty() ? std::int64_t{0} : static_cast<std::int64_t> (input[0].size());
    Channels output (channels, std::vector<float> (static_cast<size_t> (length)));
    std::vector<float> inBlock (static_cast<size_t> (blockSize) * channels);
    std::vector<float> outBlock (static_cast<size_t> (blockSize) * channels);
    std::vector<float*> inPointers (channels), outPointers (channels);
    ClapEvents events;

    for (std::int64_t start = 0; start < length; start += blockSize)
    {
        // The last block may be shorter: 1000 frames in blocks of 512 give 512 and then 488.
        const auto frames = static_cast<std::uint32_t> (std::min<std::int64_t> (blockSize, length - start));
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            inPointers[c] = inBlock.data() + c * blockSize;
            outPointers[c] = outBlock.data() + c * blockSize;
            std::copy_n (input[c].begin() + start, frames, inPointers[c]);
        }
        events.clear();
        for (const auto& change : changes)
            if (change.frame >= start && change.frame < start + frames)
                events.add (ClapEvents::parameterChange (static_cast<std::uint32_t> (change.frame - start),
                                                         change.id, change.value));

        if (process (inPointers.data(), outPointers.data(), channels, frames, events) !=
            CLAP_PROCESS_CONTINUE)
            throw std::runtime_error ("process failed at frame " + std::to_string (start));
        for (std::uint32_t c = 0; c < channels; ++c)
            std::copy_n (outPointers[c], frames, output[c].begin() + start);
    }
    return output;
}

std::optional<std::vector<char>> ClapInstance::saveState (std::size_t chunkBytes)
{
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    if (state == nullptr)
        throw std::runtime_error ("no state extension");
    ClapStreams::Output stream (chunkBytes);
    // A refused save gives an empty optional, while a missing extension throws, so tests can tell
    // the two apart.
    if (!state->save (instance, stream.get()))
        return std::nullopt;
    return stream.bytes;
}

bool ClapInstance::loadState (const std::vector<char>& bytes, std::size_t chunkBytes)
{
    const auto* state = extension<clap_plugin_state> (CLAP_EXT_STATE);
    if (state == nullptr)
        throw std::runtime_error ("no state extension");
    ClapStreams::Input stream (bytes, chunkBytes);
    return state->load (instance, stream.get());
}

double ClapInstance::value (clap_id id) const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    double result = 0.0;
    if (params == nullptr || !params->get_value (instance, id, &result))
        throw std::runtime_error ("get_value refused parameter " + std::to_string (id));
    return result;
}

std::vector<double> ClapInstance::values() const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    if (params == nullptr)
        throw std::runtime_error ("no params extension");
    std::vector<double> result;
    for (std::uint32_t index = 0; index < params->count (instance); ++index)
    {
        clap_param_info info{};
        if (!params->get_info (instance, index, &info))
            throw std::runtime_error ("get_info refused index " + std::to_string (index));
        // Values come in index order, each read by the id found at that index.
        result.push_back (value (info.id));
    }
    return result;
}
