#include "PeerChorus.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{
constexpr size_t atomCapacity = 8192;

/** The URI-to-number map that LV2 plug-ins ask their host for. */
struct UridTable
{
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    const char* unmap (LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridTable*> (handle)->map (uri);
    }

    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<UridTable*> (handle)->unmap (urid);
    }
};

/** An atom sequence buffer with its capacity, as an event port expects. */
struct AtomBuffer
{
    std::vector<std::uint64_t> storage = std::vector<std::uint64_t> (atomCapacity / sizeof (std::uint64_t));

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }

    void resetAsInput (LV2_URID sequenceType)
    {
        sequence()->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence()->atom.type = sequenceType;
        sequence()->body.unit = 0;
        sequence()->body.pad = 0;
    }

    void resetAsOutput (LV2_URID chunkType)
    {
        sequence()->atom.size = static_cast<uint32_t> (atomCapacity - sizeof (LV2_Atom));
        sequence()->atom.type = chunkType;
    }
};
} // namespace

struct PeerChorus::Host
{
    UridTable urids;
    LV2_URID_Map mapFeature{&urids, &UridTable::mapCallback};
    LV2_URID_Unmap unmapFeature{&urids, &UridTable::unmapCallback};
    LV2_Feature mapEntry{LV2_URID__map, &mapFeature};
    LV2_Feature unmapEntry{LV2_URID__unmap, &unmapFeature};
    const LV2_Feature* features[3]{&mapEntry, &unmapEntry, nullptr};

    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::map<std::string, uint32_t> inputControls;
    uint32_t audioIn[2]{};
    uint32_t audioOut[2]{};
    std::vector<uint32_t> eventInputs;
    std::vector<uint32_t> eventOutputs;
    std::vector<AtomBuffer> atoms;
    bool active = false;

    ~Host()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        if (world != nullptr)
            lilv_world_free (world);
    }

    const LilvPlugin* findPlugin()
    {
        world = lilv_world_new();
        lilv_world_load_all (world);

        LilvNode* uri = lilv_new_uri (world, pluginUri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        if (plugin == nullptr)
            throw std::runtime_error (std::string ("LV2 plug-in ") + pluginUri +
                                      " not found (Debian package calf-plugins)");
        return plugin;
    }

    void sortPorts (const LilvPlugin* plugin)
    {
        LilvNode* input = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri (world, LV2_ATOM__AtomPort);

        const uint32_t count = lilv_plugin_get_num_ports (plugin);
        controls.assign (count, 0.0f);
        std::vector<float> defaults (count, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        int audioInputs = 0;
        int audioOutputs = 0;

        for (uint32_t index = 0; index < count; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
            const bool isInput = lilv_port_is_a (plugin, port, input);

            if (lilv_port_is_a (plugin, port, audio) && isInput && audioInputs < 2)
                audioIn[audioInputs++] = index;
            else if (lilv_port_is_a (plugin, port, audio) && !isInput && audioOutputs < 2)
                audioOut[audioOutputs++] = index;
            else if (lilv_port_is_a (plugin, port, control))
            {
                controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                if (isInput)
                    inputControls[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = index;
            }
            else if (lilv_port_is_a (plugin, port, atom))
                (isInput ? eventInputs : eventOutputs).push_back (index);
        }

        for (auto* node : {input, audio, control, atom})
            lilv_node_free (node);

        if (audioInputs != 2 || audioOutputs != 2)
            throw std::runtime_error ("the peer chorus is not stereo in and out");
    }

    void connectFixedPorts()
    {
        for (uint32_t index = 0; index < controls.size(); ++index)
            lilv_instance_connect_port (instance, index, &controls[index]);

        atoms.resize (eventInputs.size() + eventOutputs.size());
        size_t next = 0;
        for (auto index : eventInputs)
            lilv_instance_connect_port (instance, index, atoms[next++].sequence());
        for (auto index : eventOutputs)
            lilv_instance_connect_port (instance, index, atoms[next++].sequence());
    }

    void resetAtoms()
    {
        const auto sequenceType = urids.map (LV2_ATOM__Sequence);
        const auto chunkType = urids.map (LV2_ATOM__Chunk);
        for (size_t i = 0; i < atoms.size(); ++i)
            i < eventInputs.size() ? atoms[i].resetAsInput (sequenceType)
                                   : atoms[i].resetAsOutput (chunkType);
    }
};

PeerChorus::PeerChorus (double sampleRate, int) : host (std::make_unique<Host>())
{
    const LilvPlugin* plugin = host->findPlugin();
    host->sortPorts (plugin);

    host->instance = lilv_plugin_instantiate (plugin, sampleRate, host->features);
    if (host->instance == nullptr)
        throw std::runtime_error ("the peer chorus could not be instantiated");

    host->connectFixedPorts();
    host->resetAtoms();
}

PeerChorus::~PeerChorus() = default;

void PeerChorus::setControl (const std::string& symbol, float value)
{
    const auto found = host->inputControls.find (symbol);
    if (found == host->inputControls.end())
        throw std::runtime_error ("the peer chorus has no control \"" + symbol + "\"");
    host->controls[found->second] = value;
}

void PeerChorus::activate()
{
    if (!host->active)
        lilv_instance_activate (host->instance);
    host->active = true;
}

void PeerChorus::deactivate()
{
    if (host->active)
        lilv_instance_deactivate (host->instance);
    host->active = false;
}

void PeerChorus::connectAudio (const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    lilv_instance_connect_port (host->instance, host->audioIn[0], const_cast<float*> (inLeft));
    lilv_instance_connect_port (host->instance, host->audioIn[1], const_cast<float*> (inRight));
    lilv_instance_connect_port (host->instance, host->audioOut[0], outLeft);
    lilv_instance_connect_port (host->instance, host->audioOut[1], outRight);
    host->resetAtoms();
}

void PeerChorus::run (int frames)
{
    lilv_instance_run (host->instance, static_cast<uint32_t> (frames));
}
