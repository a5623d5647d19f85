#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** Listens to a processor as a host does and keeps the last value reported for every parameter
    index, so a test can tell which parameters the host heard about. */
class ParameterChangeRecorder : private juce::AudioProcessorListener
{
public:
    explicit ParameterChangeRecorder (juce::AudioProcessor& processorToWatch);
    ~ParameterChangeRecorder() override;

    /** Last normalised value reported per parameter index. */
    const std::map<int, float>& changes() const noexcept { return lastValues; }

    void clear() { lastValues.clear(); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::map<int, float> lastValues;
};
