#include "engine/HalvaneDSP.h"
#include "support/BlockRunner.h"
#include "support/PedalSettings.h"
#include "support/RealtimeGuard.h"
#include "support/TestSignal.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{
// The audio thread's side of the engine allocates nothing and locks nothing, whatever the
// parameters do between blocks: modes switch, knobs jump, the block length varies.
TEST (EngineRealtime, ProcessAndSetParameterNeitherAllocateNorLock)
{
    HalvaneDSP engine;
    engine.prepare (48000.0);
    auto buffer = TestSignal::make (2, 512, TestSignal::music (48000.0));
    auto mono = TestSignal::make (1, 512, TestSignal::music (48000.0));
    std::vector<PedalSettings> settings;
    for (int block = 0; block < 60; ++block)
    {
        const float knob = static_cast<float> (block % 11) / 10.0f;
        settings.push_back (
            {knob, 1.0f - knob, knob, 1.0f - knob, knob, static_cast<float> (block % 3), 1.0f});
    }

    RealtimeGuard guard;
    for (int block = 0; block < 60; ++block)
    {
        settings[static_cast<size_t> (block)].applyTo (engine);
        engine.setParameter (9, 1.0f);
        auto view = BlockRunner::view (buffer, 0, 1 + (block * 37) % 512);
        engine.process (view);
        engine.process (mono);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.deallocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}

// The guard itself must notice, or the test above proves nothing.
TEST (EngineRealtime, TheGuardSeesAllocationsAndLocks)
{
    RealtimeGuard guard;
    auto* leak = new std::vector<float> (16);
    delete leak;
    std::mutex mutex;
    {
        std::lock_guard<std::mutex> lock (mutex);
    }
    EXPECT_GT (guard.allocations(), 0);
    EXPECT_GT (guard.locks(), 0);
}
} // namespace
