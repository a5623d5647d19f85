#pragma once

#include "definition/HalvaneDefinition.h"
#include "processor/PedalPluginProcessor.h"

#include <memory>

/** Keeps JUCE's message machinery alive for the processor tests. */
struct JuceRuntime
{
    juce::ScopedJuceInitialiser_GUI initialiser;
};

/** The pedal's own definition with its parameters, switches and identity, but another engine. */
inline PedalDefinition definitionWithEngine (PedalDSPFactory factory)
{
    auto definition = makeDefinition();
    definition.createDSP = std::move (factory);
    return definition;
}

/** The parameter with an ID; the test fails if it is missing. */
inline juce::RangedAudioParameter& parameter (PedalPluginProcessor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}

/** Sets a parameter to a plain value through its normalised range, as a host does. */
inline void setPlain (PedalPluginProcessor& processor, const juce::String& id, float plain)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}
