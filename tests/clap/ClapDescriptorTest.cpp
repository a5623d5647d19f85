/*
 * Checks what a host learns about the plug-in before any audio runs: the factory's descriptor, the
 * extensions an instance offers, and its port layouts. The factory test works on the loaded module
 * alone, while the other two make an instance and query it through the CLAP C structs. The layout
 * test is one sequence in which each step relies on the layout and activation state left by the
 * step before.
 */
#include "HalvaneClap.h"

#include <clap/clap.h>

#include <set>

TEST_F (HalvaneClap, FactoryHoldsTheOnePedalWithItsIdentity)
{
    // Index 1 is the first one past the end, so it must give null rather than a second descriptor.
    // The ASSERTs guard what the later lines depend on: they stop the test before a null
    // descriptor is dereferenced.
    const auto& factory = module->factory();
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    EXPECT_EQ (factory.get_plugin_descriptor (&factory, 1), nullptr);
    const auto* d = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, "com.corvessa.halvane");
    EXPECT_STREQ (d->name, "Halvane");
    EXPECT_STREQ (d->vendor, "Corvessa");
    EXPECT_STREQ (d->version, "0.3.0");
    EXPECT_STREQ (d->description, "Electromagnetic chorus");

    // The feature list ends with a null pointer. Collecting it in a set makes the comparison
    // independent of order, but a missing or additional feature still fails.
    std::set<std::string> features;
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.insert (*f);
    EXPECT_EQ (features, (std::set<std::string>{"audio-effect", "chorus", "stereo", "mono"}));

    // Unknown names have to be answered with null, both for a plug-in ID and for a factory ID.
    EXPECT_EQ (factory.create_plugin (&factory, host.get(), "com.corvessa.other"), nullptr);
    EXPECT_EQ (module->entry().get_factory ("clap.no-such-factory"), nullptr);
}

TEST_F (HalvaneClap, OffersTheExtensionsItImplementsAndNoOthers)
{
    auto instance = makeInstance();
    // Asking for void is enough here, since only the presence of the pointer matters; streaming
    // the ID names the extension that failed.
    for (const char* id :
         {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_PARAMS, CLAP_EXT_STATE,
          CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_RENDER, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT})
        EXPECT_NE (instance->extension<void> (id), nullptr) << id;
#if defined(_WIN32)
    EXPECT_EQ (instance->extension<void> (CLAP_EXT_POSIX_FD_SUPPORT), nullptr) << "no descriptors on Windows";
#else
    EXPECT_NE (instance->extension<void> (CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
#endif
    for (const char* id : {CLAP_EXT_NOTE_PORTS, CLAP_EXT_VOICE_INFO, "clap.no-such-extension"})
        EXPECT_EQ (instance->extension<void> (id), nullptr) << id;

    const auto& plugin = instance->plugin();
    EXPECT_EQ (instance->extension<clap_plugin_latency> (CLAP_EXT_LATENCY)->get (&plugin), 0u);
    EXPECT_EQ (instance->extension<clap_plugin_tail> (CLAP_EXT_TAIL)->get (&plugin), 0u);
    // With no hard realtime requirement, the plug-in has to accept both render modes, and
    // switching back from offline has to work too.
    const auto* render = instance->extension<clap_plugin_render> (CLAP_EXT_RENDER);
    EXPECT_FALSE (render->has_hard_realtime_requirement (&plugin));
    EXPECT_TRUE (render->set (&plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render->set (&plugin, CLAP_RENDER_REALTIME));
}

TEST_F (HalvaneClap, PortsFollowTheSelectedLayoutWhileDeactivatedOnly)
{
    auto instance = makeInstance();
    const auto& plugin = instance->plugin();
    const auto* ports = instance->extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    const auto* layouts = instance->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);

    // Checks main port 0 in one direction and returns its channel count, so each call below also
    // verifies that the port type matches the count. It uses EXPECT because googletest's ASSERT
    // macros cannot be used in a function that returns a value.
    const auto channels = [&] (bool isInput)
    {
        clap_audio_port_info info{};
        EXPECT_TRUE (ports->get (&plugin, 0, isInput, &info));
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ (std::string (info.port_type), info.channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO);
        return info.channel_count;
    };
    for (const bool isInput : {true, false})
    {
        EXPECT_EQ (ports->count (&plugin, isInput), 1u);
        EXPECT_EQ (channels (isInput), 2u) << "stereo at first";
        clap_audio_port_info info{};
        EXPECT_FALSE (ports->get (&plugin, 1, isInput, &info));
    }

    // ASSERT, because the steps below index both entries. Layouts are selected by the ID collected
    // here, not by their index.
    ASSERT_EQ (layouts->count (&plugin), 2u);
    struct Layout
    {
        clap_id id;
        std::uint32_t channels;
    };
    std::vector<Layout> offered;
    for (std::uint32_t index = 0; index < 2; ++index)
    {
        clap_audio_ports_config config{};
        ASSERT_TRUE (layouts->get (&plugin, index, &config));
        EXPECT_EQ (config.main_input_channel_count, config.main_output_channel_count);
        offered.push_back ({config.id, config.main_output_channel_count});
    }
    ASSERT_EQ (offered[0].channels, 2u);
    ASSERT_EQ (offered[1].channels, 1u);

    // One selection has to change input and output together.
    EXPECT_TRUE (layouts->select (&plugin, offered[1].id));
    EXPECT_EQ (channels (true), 1u);
    EXPECT_EQ (channels (false), 1u);
    // A refused selection must leave the current layout alone, so the port is still mono
    // afterwards.
    EXPECT_FALSE (layouts->select (&plugin, 12345)) << "an unknown layout";
    EXPECT_EQ (channels (false), 1u);

    // The ID is a valid one and the same call succeeds after deactivate(), so only the active
    // state can be the reason for the refusal.
    instance->activate (48000.0, 512);
    EXPECT_FALSE (layouts->select (&plugin, offered[0].id)) << "no change while active";
    EXPECT_EQ (channels (false), 1u);
    instance->deactivate();
    EXPECT_TRUE (layouts->select (&plugin, offered[0].id));
    EXPECT_EQ (channels (false), 2u);
}
