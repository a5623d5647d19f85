// The audio thread's calls into Halvane.clap allocate nothing and take no lock: process with
// parameter events at every kind of offset, and flush while processing is stopped.
#include "HalvaneClap.h"

#include "support/RealtimeGuard.h"

#include <clap/ext/params.h>

#include <cmath>

namespace
{
// The blocks add up to 200 * 256 = 51200 frames, a little over one second at this rate, so every
// cycle of b below (10, 3 and 7 blocks long) comes round many times.
constexpr double realtimeRate = 48000.0;
constexpr std::uint32_t realtimeBlock = 256;
constexpr int realtimeBlocks = 200;
} // namespace

TEST_F (HalvaneClap, AudioThreadCallsAllocateNothingAndTakeNoLock)
{
    for (const int channels : {2, 1})
    {
        auto instance = makeInstance();
        const auto* layouts =
            instance->extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
        // CLAP allows a layout to be selected only while the plugin is deactivated, so this comes
        // before activate. The ids differ from the channel counts: 0 is stereo here and 1 is mono.
        ASSERT_TRUE (layouts->select (&instance->plugin(), channels == 2 ? 0 : 1));
        instance->activate (realtimeRate, realtimeBlock);

        std::vector<float> in (2 * realtimeBlock), out (2 * realtimeBlock);
        float* inputs[] = {in.data(), in.data() + realtimeBlock};
        float* outputs[] = {out.data(), out.data() + realtimeBlock};
        ClapEvents events;
        events.reserve (16);
        ClapEvents warmUp;
        // One block runs outside the guard, so work that only a first call does is not counted.
        ASSERT_EQ (instance->process (inputs, outputs, (std::uint32_t)channels, realtimeBlock, warmUp),
                   CLAP_PROCESS_CONTINUE);

        int allocations = 0;
        int locks = 0;
        for (int b = 0; b < realtimeBlocks; ++b)
        {
            // The index runs through both halves, so the second channel is the same sine 256
            // frames ahead, and each channel continues smoothly from block to block.
            for (std::uint32_t i = 0; i < 2 * realtimeBlock; ++i)
                in[i] = 0.5f * std::sin (0.01f * static_cast<float> (b * (int)realtimeBlock + (int)i));
            events.clear();
            // Climbs from 0 to 1 in steps of 1/9: b = 9 gives 1.0 and b = 10 starts at 0 again.
            const auto knob = static_cast<double> (b % 10) / 9.0;
            events.add (ClapEvents::parameterChange (0, HalvaneClapIds::field, knob));
            events.add (ClapEvents::parameterChange (17, HalvaneClapIds::induction, 1.0 - knob));
            events.add (ClapEvents::parameterChange (100, HalvaneClapIds::mode, b % 3));
            events.add (ClapEvents::parameterChange (100, HalvaneClapIds::mix, knob));
            events.add (ClapEvents::parameterChange (50, HalvaneClapIds::current, knob)); // out of order
            events.add (ClapEvents::parameterChange (realtimeBlock + 9, HalvaneClapIds::flux,
                                                     knob)); // past the realtimeBlock
            // Block 0 switches off at frame 200 and block 1 switches on again at its frame 200, so
            // the off state also spans a block boundary.
            events.add (ClapEvents::parameterChange (200, HalvaneClapIds::active, b % 7 == 0 ? 0 : 1));
            events.add (ClapEvents::parameterChange (201, 4711, 1.0));
            events.add (ClapEvents::parameterChange (202, HalvaneClapIds::field, std::nan ("")));

            // Starts after the events are filled in, so the list's own memory is not counted. The
            // counts are read before the assertion, which may itself allocate.
            RealtimeGuard guard;
            const auto status =
                instance->process (inputs, outputs, (std::uint32_t)channels, realtimeBlock, events);
            allocations += guard.allocations();
            locks += guard.locks();
            ASSERT_EQ (status, CLAP_PROCESS_CONTINUE);
        }
        EXPECT_EQ (allocations, 0) << channels << " channel(s)";
        EXPECT_EQ (locks, 0) << channels << " channel(s)";
        EXPECT_GT (host.callbackRequests, 0) << "the main thread is asked to publish the changes";
    }
}

TEST_F (HalvaneClap, FlushOnTheAudioThreadWhileStoppedAllocatesNothingAndTakesNoLock)
{
    auto instance = makeInstance();
    instance->activate (realtimeRate, realtimeBlock);
    const auto* params = instance->extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    ClapEvents events;
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::field, 0.1));
    events.add (ClapEvents::parameterChange (0, HalvaneClapIds::mode, 1));

    int allocations = 0;
    int locks = 0;
    {
        // Both objects end with this block, so the value checks below run outside the audio thread
        // scope and the guard.
        ClapHost::AudioThreadScope audioThread;
        RealtimeGuard guard;
        params->flush (&instance->plugin(), events.input(), events.output());
        allocations = guard.allocations();
        locks = guard.locks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    // 0.1 has no exact binary form and may shift slightly when stored, hence the tolerance; mode
    // is a whole number and must match exactly.
    EXPECT_NEAR (instance->value (HalvaneClapIds::field), 0.1, 1e-6);
    EXPECT_EQ (instance->value (HalvaneClapIds::mode), 1.0);
}
