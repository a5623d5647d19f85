// The module's entry for CLAP hosts: a plug-in factory with the one pedal.
#include "clap/ClapPlugin.h"
#include "clap/ClapPresetFiles.h"

#include <clap/factory/preset-discovery.h>

#include <cstring>

namespace
{
// Gives a host static tables to work from: it reads clap_entry, asks factoryFor for a factory by
// id, and gets the plug-in factory, the preset discovery factory or null. Through the plug-in
// factory it lists by index and then creates by the id in the descriptor it found. The count, the
// one valid index and the id test in createPlugin must therefore agree.
std::uint32_t pluginCount (const clap_plugin_factory*)
{
    return 1;
}

const clap_plugin_descriptor* pluginDescriptor (const clap_plugin_factory*, std::uint32_t index)
{
    return index == 0 ? &ClapPlugin::descriptor() : nullptr;
}

const clap_plugin* createPlugin (const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
    if (pluginId == nullptr || std::strcmp (pluginId, ClapPlugin::descriptor().id) != 0)
        return nullptr;
    return ClapPlugin::create (host);
}

const clap_plugin_factory pluginFactory{pluginCount, pluginDescriptor, createPlugin};

bool initialiseModule (const char*)
{
    return true;
}

void shutDownModule() {}

const void* factoryFor (const char* factoryId)
{
    if (factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &pluginFactory;
    // The compat id is the draft one, kept so that hosts still asking by it get the same factory.
    if (factoryId != nullptr && (std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
                                 std::strcmp (factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0))
        return ClapPresetFiles::discoveryFactory();
    return nullptr;
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry{CLAP_VERSION_INIT, initialiseModule, shutDownModule,
                                                          factoryFor};
