#pragma once

#include <clap/clap.h>

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** Halvane's .vstpreset files as CLAP hosts see them: the preset-discovery factory, whose one
    provider declares the folders the presets are installed in and names each file's preset, and
    the reading of a file's component state for the plug-in's preset-load. The one place the CLAP
    plug-in reads preset files (through the shared PedalPresetFile). */
class ClapPresetFiles
{
public:
    /** The clap_preset_discovery_factory. */
    static const void* discoveryFactory() noexcept;

    /** The folders the presets live in on this system: the factory's, then the user's. */
    struct Folder
    {
        juce::File folder;
        bool isFactory;
    };
    static std::vector<Folder> folders();

    static constexpr const char* extension = "vstpreset";
};
