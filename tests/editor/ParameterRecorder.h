#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

/** Listens to one parameter and writes down what its listeners are told, in order:
    "begin", "end" for change gestures and "value 0.5" for normalised values. */
class ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::AudioProcessorParameter& parameterToWatch);
    ~ParameterRecorder() override;

    std::vector<std::string> takeEvents();

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessorParameter& parameter;
    std::vector<std::string> events;
};
