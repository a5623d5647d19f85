// The threads CLAP names: main-thread calls refused elsewhere, audio-thread changes published on
// the main thread, and the audio thread racing the main thread's state saves and loads (run
// under ThreadSanitizer by the test command).
#include "HalvaneClap.h"

#include <clap/ext/audio-ports-config.h>
#include <clap/ext/params.h>

#include <atomic>
#include <thread>

namespace
{
constexpr double threadRate = 48000.0;
constexpr std::uint32_t threadBlock = 128;
} // namespace

TEST_F (HalvaneClap, MainThreadCallsFromAnotherThreadAreRefused)
{
    auto instance = makeInstance();
    const auto* layouts = instance->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    // All three results start as the opposite of what is expected, so an EXPECT_FALSE below passes
    // only if the call itself came back refused.
    std::optional<std::vector<char>> saved{std::vector<char>{}};
    bool loaded = true;
    bool selected = true;
    // Saved on the main thread, so the load below gets a state the plug-in itself wrote and its
    // refusal comes from the calling thread.
    const auto good = instance->saveState();
    ASSERT_TRUE (good.has_value());

    std::thread other (
        [&]
        {
            saved = instance->saveState();
            loaded = instance->loadState (*good);
            selected = layouts->select (&instance->plugin(), 1);
        });
    // The join orders the other thread's writes before the reads below, so the results need no
    // atomics.
    other.join();
    EXPECT_FALSE (saved.has_value());
    EXPECT_FALSE (loaded);
    EXPECT_FALSE (selected);
    EXPECT_EQ (host.callsOnWrongThread, 0) << "the plug-in called the host's main-thread functions elsewhere";
}

TEST_F (HalvaneClap, AudioThreadChangesReachTheSavedStateThroughTheMainThread)
{
    auto instance = makeInstance();
    // Four blocks make 512 frames, so the changes lie past the first block: 130 is 128 + 2 and 300
    // is 256 + 44.
    ClapInstance::Channels silence (2, std::vector<float> (threadBlock * 4));
    instance->render (silence, threadRate, threadBlock,
                      {{130, HalvaneClapIds::field, 0.75}, {300, HalvaneClapIds::mode, 2}});
    EXPECT_GT (host.callbackRequests, 0);
    // The test plays the host here and makes the main-thread call the plug-in asked for, before
    // the save that should contain both changes.
    instance->plugin().on_main_thread (&instance->plugin());

    const auto saved = instance->saveState();
    ASSERT_TRUE (saved.has_value());
    auto fresh = makeInstance();
    ASSERT_TRUE (fresh->loadState (*saved));
    EXPECT_NEAR (fresh->value (HalvaneClapIds::field), 0.75, 1e-6);
    EXPECT_EQ (fresh->value (HalvaneClapIds::mode), 2.0);
}

TEST_F (HalvaneClap, AudioThreadRacesTheMainThreadsSavesLoadsAndReads)
{
    auto instance = makeInstance();
    instance->activate (threadRate, threadBlock);
    const auto* params = instance->extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    const auto initial = instance->saveState();
    ASSERT_TRUE (initial.has_value());

    std::atomic<bool> stop{false};
    std::atomic<int> blocksDone{0};
    std::thread audio (
        [&]
        {
            // Each vector holds both channels back to back, the second starting threadBlock
            // samples in.
            std::vector<float> in (2 * threadBlock, 0.25f), out (2 * threadBlock);
            float* inputs[] = {in.data(), in.data() + threadBlock};
            float* outputs[] = {out.data(), out.data() + threadBlock};
            ClapEvents events;
            events.reserve (4);
            // Going on needs only one of the two conditions, so a stop that comes early does not
            // end the loop before b reaches 200.
            for (int b = 0; !stop.load() || b < 200; ++b)
            {
                events.clear();
                // Both values change from block to block: b = 13 gives field 0.2 and mode 1. The
                // events go in by rising frame, 5 before 60, the order CLAP asks of an input list.
                events.add (ClapEvents::parameterChange (5, HalvaneClapIds::field, (b % 11) / 10.0));
                events.add (ClapEvents::parameterChange (60, HalvaneClapIds::mode, b % 3));
                if (instance->process (inputs, outputs, 2, threadBlock, events) != CLAP_PROCESS_CONTINUE)
                    return;
                ++blocksDone;
            }
        });

    int rounds = 0;
    for (; rounds < 100 || blocksDone.load() < 200; ++rounds)
    {
        const auto saved = instance->saveState();
        ASSERT_TRUE (saved.has_value());
        // Even rounds go back to the first state and odd rounds load what was just saved, while
        // the audio thread keeps changing two of the same parameters.
        ASSERT_TRUE (instance->loadState (rounds % 2 == 0 ? *initial : *saved));
        double value = 0.0;
        ASSERT_TRUE (params->get_value (&instance->plugin(), HalvaneClapIds::field, &value));
        char text[CLAP_NAME_SIZE];
        ASSERT_TRUE (
            params->value_to_text (&instance->plugin(), HalvaneClapIds::field, value, text, sizeof (text)));
        instance->plugin().on_main_thread (&instance->plugin());
    }
    // After the join no block is being processed, so the last save runs without a rival.
    stop = true;
    audio.join();
    EXPECT_GE (blocksDone.load(), 200);

    const auto finalState = instance->saveState();
    ASSERT_TRUE (finalState.has_value());
    auto fresh = makeInstance();
    EXPECT_TRUE (fresh->loadState (*finalState)) << "the state saved after the race is whole";
}
