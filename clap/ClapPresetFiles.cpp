/*
 * Offers the pedal's preset files to CLAP hosts through the preset-discovery factory. A host takes
 * the factory from discoveryFactory, asks createProvider for the one provider by its id and calls
 * that provider's init, which declares the file type and then a location for each entry of
 * folders(). For each file the host then asks about, get_metadata reads it and reports either one
 * preset or an error to the receiver. The callbacks are plain functions that find their state
 * through provider_data, so a Provider stays on the heap until the host calls destroy.
 */
#include "clap/ClapPresetFiles.h"

#include "processor/PedalPresetFile.h"

#include <clap/factory/preset-discovery.h>

#include <cstring>

namespace
{
// Hosts use this id to decide which plug-in a preset is for, so it has to equal the id in the
// plug-in's own descriptor.
constexpr const char* halvaneId = "com.corvessa.halvane";

const clap_preset_discovery_provider_descriptor providerDescriptor{
    CLAP_VERSION_INIT, "com.corvessa.halvane.presets", "Halvane presets", "Corvessa"};

struct Provider
{
    // Its provider_data points back at this struct, so a Provider must not be copied or moved once
    // createProvider has filled it in.
    clap_preset_discovery_provider provider{};
    const clap_preset_discovery_indexer* indexer = nullptr;
    std::vector<std::string> locations; // alive while the host may read them
};

Provider& providerOf (const clap_preset_discovery_provider* provider)
{
    return *static_cast<Provider*> (provider->provider_data);
}

// Stops at the first declaration the indexer refuses; the false then tells the host that this
// provider is not usable.
bool declareWhatIsIndexed (const clap_preset_discovery_provider* p)
{
    auto& self = providerOf (p);
    const clap_preset_discovery_filetype filetype{
        "VST3 preset", "A Halvane preset, as VST3 hosts also read it", ClapPresetFiles::extension};
    if (!self.indexer->declare_filetype (self.indexer, &filetype))
        return false;

    for (const auto& folder : ClapPresetFiles::folders())
    {
        self.locations.push_back (folder.folder.getFullPathName().toStdString());
        const clap_preset_discovery_location location{
            folder.isFactory ? static_cast<std::uint32_t> (CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT)
                             : static_cast<std::uint32_t> (CLAP_PRESET_DISCOVERY_IS_USER_CONTENT),
            folder.isFactory ? "Halvane factory presets" : "Halvane user presets",
            CLAP_PRESET_DISCOVERY_LOCATION_FILE, self.locations.back().c_str()};
        if (!self.indexer->declare_location (self.indexer, &location))
            return false;
    }
    return true;
}

bool describeFile (const clap_preset_discovery_provider*, std::uint32_t kind, const char* location,
                   const clap_preset_discovery_metadata_receiver* receiver)
{
    if (receiver == nullptr)
        return false;
    // A null path has to be caught here too, before it is made into a string.
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || location == nullptr)
    {
        receiver->on_error (receiver, 0, "Halvane's presets are files");
        return false;
    }

    const juce::File file (juce::String::fromUTF8 (location));
    juce::MemoryBlock state;
    // The state read here is thrown away: the read only proves that the file holds a preset, so
    // that a broken one is reported and not listed.
    if (const auto result = PedalPresetFile::readFile (file, state); result.failed())
    {
        receiver->on_error (receiver, 0, (file.getFileName() + ": " + result.getErrorMessage()).toRawUTF8());
        return false;
    }

    // One preset a file, named after it, as VST3 hosts name it.
    if (!receiver->begin_preset (receiver, file.getFileNameWithoutExtension().toRawUTF8(), nullptr))
        return true;
    // These calls describe the preset that begin_preset opened, so they must follow it. When it
    // returns false the host wants no more calls, which is no fault of the file, hence the true
    // above.
    const clap_universal_plugin_id plugin{"clap", halvaneId};
    receiver->add_plugin_id (receiver, &plugin);
    receiver->add_creator (receiver, "Corvessa");
    return true;
}

const clap_preset_discovery_provider* createProvider (const clap_preset_discovery_factory*,
                                                      const clap_preset_discovery_indexer* indexer,
                                                      const char* providerId)
{
    // The null checks come first because strcmp may not be given a null pointer.
    if (indexer == nullptr || providerId == nullptr || std::strcmp (providerId, providerDescriptor.id) != 0)
        return nullptr;

    // The host owns the provider from here on and frees it through destroy, which deletes the
    // whole struct and not just the clap part.
    auto* self = new Provider();
    self->indexer = indexer;
    self->provider.desc = &providerDescriptor;
    self->provider.provider_data = self;
    self->provider.init = declareWhatIsIndexed;
    self->provider.destroy = [] (const clap_preset_discovery_provider* p) { delete &providerOf (p); };
    self->provider.get_metadata = describeFile;
    self->provider.get_extension = [] (const clap_preset_discovery_provider*, const char*) -> const void*
    { return nullptr; };
    return &self->provider;
}

// The count of 1 and the test for index 0 must change together if a second provider is added.
const clap_preset_discovery_factory factory{
    [] (const clap_preset_discovery_factory*) -> std::uint32_t { return 1; },
    [] (const clap_preset_discovery_factory*,
        std::uint32_t index) -> const clap_preset_discovery_provider_descriptor*
    { return index == 0 ? &providerDescriptor : nullptr; },
    createProvider};
} // namespace

const void* ClapPresetFiles::discoveryFactory() noexcept
{
    return &factory;
}

std::vector<ClapPresetFiles::Folder> ClapPresetFiles::folders()
{
#if JUCE_WINDOWS
    // Where the installer puts the factory presets, and where VST3 hosts keep a user's.
    return {{juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                 .getChildFile ("VST3 Presets/Corvessa/Halvane"),
             true},
            {PedalPresetFile::userPresetFolder(), false}};
#else
    // tools/build.sh installs the factory presets into the user's own VST3 preset folder, beside
    // the user's: the folder holds both.
    return {{PedalPresetFile::userPresetFolder(), false}};
#endif
}
