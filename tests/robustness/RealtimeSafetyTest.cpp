#include "ProcessorFixture.h"
#include "StateBytes.h"
#include "definition/HalvaneDefinition.h"
#include "support/BlockRunner.h"
#include "support/RealtimeGuard.h"
#include "support/TestSignal.h"

#include <array>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int announcedBlock = 256;
constexpr int minimumBlocks = 400;
constexpr int minimumRestores = 5;

/** A host's message thread: changes every knob and restores states in the given mode until
    told to stop. The states are made before it starts; restoring them allocates, here. */
class ControlThread
{
public:
    ControlThread (PedalPluginProcessor& processorToControl, float mode) : processor (processorToControl)
    {
        for (int i = 0; i < 4; ++i)
        {
            const float knob = 0.15f + 0.2f * static_cast<float> (i);
            states.push_back (StateBytes::wrapElement (
                PedalSettings{knob, 1.0f - knob, knob, knob, 1.0f - knob, mode, 1.0f}.toStateElement()));
        }
        thread = std::thread ([this] { run(); });
    }

    ~ControlThread()
    {
        stopRequested = true;
        thread.join();
    }

    int restoresDone() const { return restores.load(); }

private:
    void run()
    {
        std::mt19937 random (17);
        std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
        for (size_t round = 0; !stopRequested.load(); ++round)
        {
            for (const auto& knob : knobs)
                processor.apvts.getParameter (knob.parameterId)->setValueNotifyingHost (normalised (random));

            const auto& state = states[round % states.size()];
            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            ++restores;
            std::this_thread::yield();
        }
    }

    PedalPluginProcessor& processor;
    const std::vector<KnobSpec> knobs = makeDefinition().knobs;
    std::vector<juce::MemoryBlock> states;
    std::atomic<bool> stopRequested{false};
    std::atomic<int> restores{0};
    std::thread thread;
};
} // namespace

class RealtimeSafety : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksWhileAnotherThreadChangesEverything)
{
    const auto mode = static_cast<float> (GetParam());
    PedalSettings().with ("mode", mode).applyTo (processor);
    processor.prepareToPlay (rate, announcedBlock);
    const auto source = TestSignal::make (2, announcedBlock * 2, TestSignal::music (rate));
    juce::AudioBuffer<float> stream (2, announcedBlock * 2);
    const int sizes[] = {announcedBlock, 1, 0, 2 * announcedBlock, 37};

    ControlThread control (processor, mode);
    int blocks = 0;
    RealtimeGuard guard;
    for (; blocks < minimumBlocks || control.restoresDone() < minimumRestores; ++blocks)
    {
        for (int channel = 0; channel < 2; ++channel)
            stream.copyFrom (channel, 0, source, channel, 0, source.getNumSamples());
        BlockRunner::playBlock (processor, stream, 0,
                                sizes[static_cast<size_t> (blocks) % std::size (sizes)]);
    }
    const int allocations = guard.allocations();
    const int deallocations = guard.deallocations();
    const int locks = guard.locks();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (deallocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (PedalSettings::readFrom (processor)["mode"], mode);
    EXPECT_TRUE (TestSignal::allFinite (stream));
}

INSTANTIATE_TEST_SUITE_P (
    EveryMode, RealtimeSafety, ::testing::Values (0, 1, 2),
    [] (const auto& testCase) {
        return std::string (std::array{"Coil", "Dynamo", "Generator"}[static_cast<size_t> (testCase.param)]);
    });

// The zero counts above mean something only if the guard sees what happens on this thread.
TEST (RealtimeGuardInThisProgram, CountsAnAllocationAndALock)
{
    static void* volatile escaped = nullptr; // the allocation escapes, so it cannot be left out
    std::mutex mutex;
    int allocations = 0;
    int locks = 0;
    {
        RealtimeGuard guard;
        escaped = ::operator new (64);
        mutex.lock();
        mutex.unlock();
        allocations = guard.allocations();
        locks = guard.locks();
    }
    ::operator delete (escaped);

    EXPECT_EQ (allocations, 1);
    EXPECT_EQ (locks, 1);
}
