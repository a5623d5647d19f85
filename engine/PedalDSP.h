#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

/** A pedal's sound engine. The processor owns one, prepares it for the sample rate, and before
    every block hands it each parameter's plain value by the parameter's index.

    setParameter and process run on the audio thread: they must not allocate, lock or do I/O.
    prepare never runs at the same time as process. */
class PedalDSP
{
public:
    virtual ~PedalDSP();

    /** Sizes the engine's buffers for the rate and clears its running state. */
    virtual void prepare (double sampleRate) = 0;

    /** Stores a parameter value; it takes effect with the next process call. */
    virtual void setParameter (int index, float value) = 0;

    /** Processes the block in place. */
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;

    /** The delay, in samples, that the engine adds to the signal. */
    virtual int getLatencySamples() const;
};

using PedalDSPFactory = std::function<std::unique_ptr<PedalDSP>()>;
