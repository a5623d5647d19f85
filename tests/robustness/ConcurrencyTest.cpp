#include "ProcessorFixture.h"
#include "StateBytes.h"
#include "support/BlockRunner.h"
#include "support/TestSignal.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr auto runTime = std::chrono::seconds (3);
// A few blocks take well under a millisecond, and a few seconds even under ThreadSanitizer.
constexpr auto blockWaitLimit = std::chrono::seconds (30);

/** A host's audio thread: processes blocks of one stream until told to stop. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& processorToRun)
        : processor (processorToRun), stream (TestSignal::make (2, blockSize * 64, TestSignal::music (rate))),
          thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    /** Waits until the thread has processed at least count more blocks, at most for limit: false
        when it has not, so that a stalled audio thread fails the test instead of hanging it. */
    bool waitForBlocks (long count, std::chrono::seconds limit) const
    {
        const long target = blocks.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (blocks.load() < target)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    long blocksProcessed() const { return blocks.load(); }
    bool outputStayedFinite() const { return finite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int start = 0; !stopRequested.load(); start = (start + blockSize) % stream.getNumSamples())
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, stream, channel, start, blockSize);
            BlockRunner::playBlock (processor, block, 0, blockSize);
            if (!TestSignal::allFinite (block))
                finite = false;
            ++blocks;
        }
    }

    juce::AudioProcessor& processor;
    const juce::AudioBuffer<float> stream;
    std::atomic<bool> stopRequested{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};
    std::thread thread;
};

PedalSettings randomSettings (std::mt19937& random)
{
    std::uniform_real_distribution<float> knob (0.0f, 1.0f);
    std::uniform_int_distribution<int> mode (0, 2);
    std::uniform_int_distribution<int> active (0, 1);
    return {knob (random),
            knob (random),
            knob (random),
            knob (random),
            knob (random),
            static_cast<float> (mode (random)),
            static_cast<float> (active (random))};
}

void automateEveryParameter (PedalPluginProcessor& processor, std::mt19937& random)
{
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
    for (auto* parameter : processor.getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised (random));
        parameter->endChangeGesture();
    }
}

void flip (PedalPluginProcessor& processor, const char* id, float normalisedStep)
{
    auto* parameter = processor.apvts.getParameter (id);
    const float next = parameter->getValue() + normalisedStep;
    parameter->setValueNotifyingHost (next > 1.0f ? 0.0f : next);
}
} // namespace

using HostThreads = ProcessorFixture;

// The host's message thread (this one) automates, switches, saves and restores while its audio
// thread processes. Under ThreadSanitizer this is the race test; everywhere it checks that the
// audio survives and the last restore wins.
TEST_F (HostThreads, AudioKeepsRunningWhileEverythingChangesAndTheLastRestoreWins)
{
    processor.prepareToPlay (rate, blockSize);
    AudioThread audio (processor);

    std::mt19937 random (5);
    std::vector<juce::MemoryBlock> savedStates;
    const auto deadline = std::chrono::steady_clock::now() + runTime;
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round)
    {
        automateEveryParameter (processor, random);
        flip (processor, "active", 1.0f);
        flip (processor, "mode", 0.5f);

        if (round % 3 == 0)
            savedStates.push_back (save());
        if (round % 4 == 0)
            restore (savedStates[random() % savedStates.size()]);
        if (round % 5 == 0)
            restore (StateBytes::wrapElement (randomSettings (random).toStateElement()));
    }

    const PedalSettings last{0.321f, 0.654f, 0.987f, 0.111f, 0.222f, 1.0f, 1.0f};
    restore (StateBytes::wrapElement (last.toStateElement()));
    const bool audioKeptRunning = audio.waitForBlocks (4, blockWaitLimit);
    audio.stop();
    ASSERT_TRUE (audioKeptRunning) << "the audio thread processed fewer than 4 blocks in the "
                                   << blockWaitLimit.count() << " s after the last restore";

    expectSettings (settings(), last);
    juce::ScopedJuceInitialiser_GUI again;
    PedalPluginProcessor reloaded{processor.definition};
    const auto reported = save();
    reloaded.setStateInformation (reported.getData(), static_cast<int> (reported.getSize()));
    expectSettings (PedalSettings::readFrom (reloaded), last);

    EXPECT_TRUE (audio.outputStayedFinite());
    EXPECT_GT (audio.blocksProcessed(), 10);
    EXPECT_GT (savedStates.size(), 3u);
}
