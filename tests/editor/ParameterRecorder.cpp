#include "ParameterRecorder.h"

ParameterRecorder::ParameterRecorder (juce::AudioProcessorParameter& parameterToWatch)
    : parameter (parameterToWatch)
{
    parameter.addListener (this);
}

ParameterRecorder::~ParameterRecorder()
{
    parameter.removeListener (this);
}

std::vector<std::string> ParameterRecorder::takeEvents()
{
    return std::exchange (events, {});
}

void ParameterRecorder::parameterValueChanged (int, float newValue)
{
    events.push_back ("value " + juce::String (newValue, 3).toStdString());
}

void ParameterRecorder::parameterGestureChanged (int, bool gestureIsStarting)
{
    events.emplace_back (gestureIsStarting ? "begin" : "end");
}
