// The preset-discovery factory lists Halvane's .vstpreset files for a host's preset browser, and
// preset-load loads them into the plug-in.
#include "HalvaneClap.h"

#include "PresetTable.h"

#include <clap/factory/preset-discovery.h>

#include <fstream>

namespace
{
/** A host's indexer and metadata receiver, recording what the provider declares and reports. */
struct Indexer
{
    // A preset as reported through the receiver: begin_preset opens it with its name, and each
    // add_plugin_id after that adds a pair of ABI and plug-in id.
    struct Preset
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> plugins;
    };

    std::vector<std::string> extensions;
    std::vector<std::pair<std::string, std::uint32_t>> locations; // path, flags
    std::vector<Preset> presets;
    std::vector<std::string> errors;
    // This struct and the receiver carry a pointer back to the object that holds them. A copied or
    // moved Indexer would go on recording into the first one, so the tests keep it in place and
    // pass addresses.
    clap_preset_discovery_indexer indexer{};
    clap_preset_discovery_metadata_receiver receiver{};

    // Fills both C structs with lambdas that capture nothing, as only those convert to plain
    // function pointers. Each finds its Indexer again through the data pointer set beside it.
    Indexer()
    {
        indexer.clap_version = CLAP_VERSION;
        indexer.name = "Halvane test host";
        indexer.vendor = "Corvessa";
        indexer.url = "";
        indexer.version = "1.0";
        indexer.indexer_data = this;
        indexer.declare_filetype =
            [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_filetype* f)
        {
            // Stored as a string of its own, so the record does not depend on how long the
            // provider keeps its text.
            static_cast<Indexer*> (i->indexer_data)->extensions.emplace_back (f->file_extension);
            return true;
        };
        indexer.declare_location =
            [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l)
        {
            EXPECT_EQ (l->kind, static_cast<std::uint32_t> (CLAP_PRESET_DISCOVERY_LOCATION_FILE));
            static_cast<Indexer*> (i->indexer_data)->locations.emplace_back (l->location, l->flags);
            return true;
        };
        indexer.declare_soundpack = [] (const clap_preset_discovery_indexer*,
                                        const clap_preset_discovery_soundpack*) { return true; };
        // Offers no extension at all, so the provider has to work with the basic indexer alone.
        indexer.get_extension = [] (const clap_preset_discovery_indexer*, const char*) -> const void*
        { return nullptr; };

        receiver.receiver_data = this;
        // Only the message is kept. The error code is left out, as the tests count errors and do
        // not compare codes.
        receiver.on_error = [] (const clap_preset_discovery_metadata_receiver* r, std::int32_t,
                                const char* message) { self (r).errors.emplace_back (message); };
        receiver.begin_preset =
            [] (const clap_preset_discovery_metadata_receiver* r, const char* name, const char*)
        {
            // A null name is recorded as an empty one, since a std::string cannot be built from
            // null. The test's comparison with the file name then fails in the ordinary way.
            self (r).presets.push_back ({name != nullptr ? name : "", {}});
            return true;
        };
        receiver.add_plugin_id =
            [] (const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id)
        { self (r).presets.back().plugins.emplace_back (id->abi, id->id); };
        // The receiver functions from here on record nothing, but are set all the same: the
        // provider may call any of them, and a null pointer would crash the test.
        receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver*, std::uint32_t) {};
        receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.set_description = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp,
                                      clap_timestamp) {};
        receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*,
                                      const char*) {};
    }

    static Indexer& self (const clap_preset_discovery_metadata_receiver* r)
    {
        return *static_cast<Indexer*> (r->receiver_data);
    }
};

std::vector<juce::File> factoryPresetFiles()
{
    auto files =
        juce::File (HALVANE_PRESET_FOLDER).findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    // The order in which a folder lists its files is not fixed. Sorting makes the first file,
    // which foreignFiles takes as its model, the same on each run.
    files.sort();
    return {files.begin(), files.end()};
}

/** Files that are not Halvane presets: noise, a preset cut short, another plug-in's. */
std::vector<juce::File> foreignFiles (const juce::File& folder)
{
    // Needs at least one factory preset to work from, as the cut and the foreign file are both
    // made out of it.
    const auto preset = factoryPresetFiles().front();
    juce::MemoryBlock bytes;
    preset.loadFileAsData (bytes);
    const auto noise = folder.getChildFile ("Noise.vstpreset");
    noise.replaceWithText ("not a preset at all");
    const auto cut = folder.getChildFile ("Cut.vstpreset");
    // Keeps the first half, so the file begins as a real preset does and ends too early: 1001
    // bytes would leave 500.
    cut.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    // A copy, so that the change below leaves the bytes of the real preset as they were.
    auto other = bytes;
    // In the .vstpreset format the class id begins at byte 8, after the four-character mark and
    // the version. An 'A' becomes 'B' and anything else becomes 'A', so the byte always changes
    // and the id no longer names the same plug-in.
    static_cast<char*> (other.getData())[8] =
        static_cast<char> (static_cast<char*> (other.getData())[8] == 'A' ? 'B' : 'A');
    const auto foreign = folder.getChildFile ("Other Plug-in.vstpreset");
    foreign.replaceWithData (other.getData(), other.getSize());
    // The last path is never written, so callers also get a file that does not exist.
    return {noise, cut, foreign, folder.getChildFile ("Missing.vstpreset")};
}
} // namespace

// Goes through discovery as a host does: factory, descriptor, provider, init, then the metadata of
// each file. The second half hands the same provider files it has to refuse.
TEST_F (HalvaneClap, PresetDiscoveryListsEveryHalvanePresetFileAndRefusesOthers)
{
    const auto* factory = static_cast<const clap_preset_discovery_factory*> (
        module->entry().get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE (factory, nullptr);
    ASSERT_EQ (factory->count (factory), 1u);
    const auto* descriptor = factory->get_descriptor (factory, 0);
    ASSERT_NE (descriptor, nullptr);
    // The draft id must lead to the very same factory object, so hosts of either kind get the same
    // provider.
    EXPECT_EQ (module->entry().get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), factory);

    // The provider is given this object's address at creation, so it has to live until the
    // provider is destroyed at the end.
    Indexer indexer;
    const auto* provider = factory->create (factory, &indexer.indexer, descriptor->id);
    ASSERT_NE (provider, nullptr);
    // The declarations checked below are read right after init, so the provider must have made
    // them by the time it returns.
    ASSERT_TRUE (provider->init (provider));
    EXPECT_EQ (indexer.extensions, std::vector<std::string>{"vstpreset"});
    ASSERT_EQ (indexer.locations.size(), 1u);
    EXPECT_EQ (indexer.locations[0].first, juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                               .getChildFile (".vst3/presets/Corvessa/Halvane")
                                               .getFullPathName()
                                               .toStdString())
        << "where tools/build.sh installs the factory presets, beside the user's";

    const auto files = factoryPresetFiles();
    // As many files as table rows: a preset left out of the folder, or one too many, fails before
    // any is read.
    ASSERT_EQ (files.size(), PresetTable::readFile (HALVANE_PRESET_TABLE).size());
    for (const auto& file : files)
    {
        // Emptied for each file, so the count of one below speaks of this file alone.
        indexer.presets.clear();
        const auto path = file.getFullPathName().toStdString();
        ASSERT_TRUE (provider->get_metadata (provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(),
                                             &indexer.receiver))
            << path;
        // Has to hold before the entry at index 0 is used.
        ASSERT_EQ (indexer.presets.size(), 1u) << path;
        EXPECT_EQ (indexer.presets[0].name, file.getFileNameWithoutExtension().toStdString());
        EXPECT_EQ (indexer.presets[0].plugins,
                   (std::vector<std::pair<std::string, std::string>>{{"clap", "com.corvessa.halvane"}}));
    }

    juce::TemporaryFile scratch;
    // The temporary name is used for a folder and not for a file, which gives the test a place of
    // its own to write in.
    ASSERT_TRUE (scratch.getFile().createDirectory());
    for (const auto& file : foreignFiles (scratch.getFile()))
    {
        indexer.presets.clear();
        indexer.errors.clear();
        const auto path = file.getFullPathName().toStdString();
        EXPECT_FALSE (provider->get_metadata (provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(),
                                              &indexer.receiver))
            << path;
        // Refusing is not enough: no preset may have been begun, or a host would list a broken
        // entry.
        EXPECT_TRUE (indexer.presets.empty()) << path;
        // Exactly one message for each file, neither silence nor a second report of the same
        // trouble.
        EXPECT_EQ (indexer.errors.size(), 1u) << path;
    }
    // A location inside the plug-in has no path, hence the null. The provider declared only a file
    // location and must refuse this kind.
    EXPECT_FALSE (
        provider->get_metadata (provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &indexer.receiver));
    provider->destroy (provider);
    // The folder still holds the files written above, so it is removed with its contents.
    scratch.getFile().deleteRecursively();
}

TEST_F (HalvaneClap, PresetLoadGivesEachFactoryPresetItsTableValues)
{
    // One instance takes every preset in turn, so each load has to replace all that the one before
    // it set.
    auto instance = makeInstance();
    const auto* presetLoad = instance->extension<clap_plugin_preset_load> (CLAP_EXT_PRESET_LOAD);
    ASSERT_NE (presetLoad, nullptr);

    for (const auto& row : PresetTable::readFile (HALVANE_PRESET_TABLE))
    {
        const auto path =
            juce::File (HALVANE_PRESET_FOLDER).getChildFile (row.name + ".vstpreset").getFullPathName();
        // Read before the load, so the check below sees exactly one report for this preset,
        // however many came earlier.
        const int loadedBefore = host.presetsLoaded;
        ASSERT_TRUE (presetLoad->from_location (&instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                path.toRawUTF8(), nullptr))
            << row.name;
        EXPECT_EQ (host.presetsLoaded, loadedBefore + 1) << "the host hears it loaded";
        // Knob values are compared with a small tolerance, while the mode below must match
        // exactly.
        for (const auto& [id, value] : row.knobs())
            EXPECT_NEAR (instance->value (HalvaneClapIds::of (id)), value, 1e-6) << row.name << ": " << id;
        EXPECT_EQ (instance->value (HalvaneClapIds::mode), row.mode) << row.name;
    }

    // The values left by the table's last preset, which every refused load below must leave alone.
    const auto before = instance->values();
    juce::TemporaryFile scratch;
    ASSERT_TRUE (scratch.getFile().createDirectory());
    for (const auto& file : foreignFiles (scratch.getFile()))
    {
        const int errorsBefore = host.presetErrors;
        EXPECT_FALSE (presetLoad->from_location (&instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                 file.getFullPathName().toRawUTF8(), nullptr))
            << file.getFileName();
        EXPECT_EQ (host.presetErrors, errorsBefore + 1) << "the host hears why: " << file.getFileName();
        // Compared exactly and after each file, so a load that sets a few values before it gives
        // up is caught, and the file at fault is named.
        EXPECT_EQ (instance->values(), before) << file.getFileName();
    }
    scratch.getFile().deleteRecursively();
}

TEST_F (HalvaneClap, PresetLoadReportsToAHostOfferingItUnderTheDraftIdOnly)
{
    // Set before the instance is made, so whatever the plug-in asks the host from its creation on
    // is answered under this rule.
    host.presetLoadUnderCompatIdOnly = true;
    auto instance = makeInstance();
    // The plug-in's own side is asked for under the draft id too, as such a host would do.
    const auto* presetLoad = instance->extension<clap_plugin_preset_load> (CLAP_EXT_PRESET_LOAD_COMPAT);
    ASSERT_NE (presetLoad, nullptr);

    const auto table = PresetTable::readFile (HALVANE_PRESET_TABLE);
    // Guards the reference to the first row taken below.
    ASSERT_FALSE (table.empty());
    const auto& row = table.front();
    const auto path =
        juce::File (HALVANE_PRESET_FOLDER).getChildFile (row.name + ".vstpreset").getFullPathName();
    ASSERT_TRUE (presetLoad->from_location (&instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                            path.toRawUTF8(), nullptr));
    // This is the first load in the test, so the count is compared with 1 itself and not with an
    // earlier reading.
    EXPECT_EQ (host.presetsLoaded, 1) << "the host hears it loaded";

    juce::TemporaryFile scratch;
    ASSERT_TRUE (scratch.getFile().createDirectory());
    const auto foreign = foreignFiles (scratch.getFile());
    ASSERT_FALSE (foreign.empty());
    // One refused file is enough here, since the point is the way the error reaches the host. The
    // first is the noise file.
    EXPECT_FALSE (presetLoad->from_location (&instance->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                             foreign.front().getFullPathName().toRawUTF8(), nullptr));
    EXPECT_EQ (host.presetErrors, 1) << "the host hears why";
    scratch.getFile().deleteRecursively();
}
