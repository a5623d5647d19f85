#pragma once

#include "ClapEvents.h"
#include "ClapHost.h"
#include "ClapModule.h"

#include <clap/clap.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** One plug-in instance of a loaded module, driven in the order CLAP hosts drive one: created
    and initialised on the main thread, activated, started, processed, stopped, deactivated and
    destroyed. Throws std::runtime_error naming the step that fails. */
class ClapInstance
{
public:
    using Channels = std::vector<std::vector<float>>;

    /** A parameter change at a frame counted from the start of a render. */
    struct TimedChange
    {
        std::int64_t frame;
        clap_id id;
        double value;
    };

    /** The plug-in with that id, or the factory's first when the id is empty. */
    ClapInstance (const ClapModule& module, ClapHost& host, const std::string& pluginId = {});
    ~ClapInstance();

    ClapInstance (const ClapInstance&) = delete;
    ClapInstance& operator= (const ClapInstance&) = delete;

    const clap_plugin& plugin() const noexcept { return *instance; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (instance->get_extension (instance, id));
    }

    void activate (double sampleRate, std::uint32_t maximumFrames);
    void deactivate();

    /** One block through process(), input and output in separate buffers (or in place when
        output is null). Activates and starts processing first where needed. */
    clap_process_status process (float* const* input, float* const* output, std::uint32_t channels,
                                 std::uint32_t frames, const ClapEvents& events, bool inPlace = false);

    /** The whole input through the plug-in in blocks on a grid of blockSize frames from the first
        frame, each change handed as an event at its frame within the block it falls in. */
    Channels render (const Channels& input, double sampleRate, std::uint32_t blockSize,
                     const std::vector<TimedChange>& changes = {});

    std::optional<std::vector<char>> saveState (std::size_t chunkBytes = 1 << 20);
    bool loadState (const std::vector<char>& bytes, std::size_t chunkBytes = 1 << 20);

    double value (clap_id id) const;
    std::vector<double> values() const;

private:
    ClapHost& host;
    const clap_plugin* instance = nullptr;
    bool active = false;
    bool processing = false;
    std::int64_t steadyTime = 0;
};
