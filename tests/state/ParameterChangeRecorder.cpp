#include "ParameterChangeRecorder.h"

ParameterChangeRecorder::ParameterChangeRecorder (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch)
{
    processor.addListener (this);
}

ParameterChangeRecorder::~ParameterChangeRecorder()
{
    processor.removeListener (this);
}

void ParameterChangeRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex,
                                                              float newValue)
{
    lastValues[parameterIndex] = newValue;
}
