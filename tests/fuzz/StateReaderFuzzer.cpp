// libFuzzer target for the state reader alone, thousands of inputs a second: whatever bytes it
// is handed, it must not crash, leak or hang; a tree it accepts must hold an entry for every
// parameter and no value that is not a number, and must read back the same once saved.

#include "definition/HalvaneDefinition.h"
#include "processor/StateReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry points libFuzzer calls; it has no header that declares them.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
void require (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "state reader fuzzer: %s\n", what);
    std::abort();
}

const juce::Identifier stateType{"STATE"};

const std::vector<StateReader::Parameter>& pedalParameters()
{
    static const auto parameters = []
    {
        std::vector<StateReader::Parameter> list;
        for (const auto& spec : makeDefinition().parameters)
            list.push_back ({spec.id, spec.defaultValue});
        return list;
    }();
    return parameters;
}

void requireEveryParameterWithANumberOrNoValue (const juce::ValueTree& tree)
{
    for (const auto& parameter : pedalParameters())
    {
        const auto entry = tree.getChildWithProperty ("id", parameter.id);
        require (entry.isValid(), "a parameter has no entry");
        require (!std::isnan (static_cast<double> (entry.getProperty ("value", 0.0))),
                 "a parameter's value is not a number");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree = StateReader::read (data, size, stateType, pedalParameters());
    if (!tree.has_value())
        return 0;

    requireEveryParameterWithANumberOrNoValue (*tree);

    // Saved as the processor saves it, the tree must come back unchanged.
    const auto xml = tree->createXml();
    require (xml != nullptr, "an accepted tree cannot be written");
    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (*xml, saved);
    const auto reread = StateReader::read (saved.getData(), saved.getSize(), stateType, pedalParameters());
    require (reread.has_value(), "a saved state does not read back");
    // Compared as text: the framework's tree comparison hands an empty binary value's null
    // pointer to memcmp.
    require (reread->toXmlString() == tree->toXmlString(), "a saved state reads back to another tree");
    return 0;
}
