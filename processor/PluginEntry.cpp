#include "definition/HalvaneDefinition.h"
#include "processor/PedalPluginProcessor.h"

// The framework's wrappers call this once for every new plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PedalPluginProcessor (makeDefinition());
}
