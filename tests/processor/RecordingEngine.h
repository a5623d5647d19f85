#pragma once

#include "definition/PedalDefinition.h"

#include <string>
#include <vector>

/** What a RecordingEngine was asked to do, in order. */
struct EngineLog
{
    std::vector<std::string> calls;  // "prepare", "set 0", ..., "process"
    std::vector<float> values;       // the value of every setParameter call
    std::vector<int> processedSizes; // samples of every processed block
};

/** A test engine that writes every call into a log the test owns; it leaves audio untouched. */
class RecordingEngine : public PedalDSP
{
public:
    explicit RecordingEngine (EngineLog& log);

    void prepare (double sampleRate) override;
    void setParameter (int index, float value) override;
    void process (juce::AudioBuffer<float>& buffer) override;

    /** A factory that makes engines writing into log. */
    static PedalDSPFactory factoryFor (EngineLog& log);

private:
    EngineLog& log;
};
