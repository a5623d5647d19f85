// libFuzzer target: whatever bytes a host hands setStateInformation, the processor must not
// crash, leak or hang, must keep every parameter a legal value, must save what it loaded so
// that it loads back the same, and must keep producing finite audio.

#include "definition/HalvaneDefinition.h"
#include "processor/PedalPluginProcessor.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry points libFuzzer calls; it has no header that declares them.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
void require (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

bool isLegal (const juce::RangedAudioParameter& parameter, float plain)
{
    if (!std::isfinite (plain))
        return false;
    const auto& range = parameter.getNormalisableRange();
    if (plain < range.start || plain > range.end)
        return false;
    if (dynamic_cast<const juce::AudioParameterFloat*> (&parameter) != nullptr)
        return true;
    return juce::exactlyEqual (plain, std::floor (plain)); // choices and switches hold whole numbers
}

void requireLegalValues (const PedalPluginProcessor& processor)
{
    const auto& values = processor.getParameterValues();
    for (const auto& spec : processor.definition.parameters)
    {
        const auto* parameter = processor.apvts.getParameter (spec.id);
        require (parameter != nullptr, "a parameter went missing");
        const float plain = processor.apvts.getRawParameterValue (spec.id)->load();
        require (isLegal (*parameter, plain), "a parameter holds a value outside its range");
        require (std::isfinite (parameter->getValue()), "a normalised value is not finite");
    }
    require (values.size() == processor.definition.parameters.size(), "the value list changed");
}

void requireSameValues (const PedalPluginProcessor& a, const PedalPluginProcessor& b)
{
    const auto& first = a.getParameterValues();
    const auto& second = b.getParameterValues();
    for (size_t i = 0; i < first.size(); ++i)
        require (juce::exactlyEqual (first[i]->load(), second[i]->load()),
                 "a saved state loads back to other values");
}

void requireFiniteAudio (PedalPluginProcessor& processor)
{
    constexpr int blockSize = 64;
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i,
                                  0.5f * std::sin (0.05f * static_cast<float> (block * blockSize + i)));
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                require (std::isfinite (buffer.getSample (channel, i)), "the audio output is not finite");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter state's timer needs the framework's message machinery. It is never shut
    // down: at exit the framework's own statics may already be gone, and shutting down after
    // them frees its objects twice.
    static const auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRuntime);
    return 0;
}

namespace
{
// Two processors live for the whole run and start every input from a fresh processor's state:
// building two processors per input took most of the time and limited the run to a few hundred
// inputs a second.
struct Processors
{
    PedalPluginProcessor restoring{makeDefinition()};
    PedalPluginProcessor reloaded{makeDefinition()};
    juce::MemoryBlock freshState;

    Processors() { restoring.getStateInformation (freshState); }

    void startFresh()
    {
        for (auto* processor : {&restoring, &reloaded})
            processor->setStateInformation (freshState.getData(), static_cast<int> (freshState.getSize()));
    }
};

Processors& processors()
{
    static auto* kept = new Processors(); // never destroyed, like the framework's runtime above
    return *kept;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (INT_MAX))
        return 0;

    auto& kept = processors();
    kept.startFresh();
    auto& processor = kept.restoring;
    auto& reloaded = kept.reloaded;

    processor.setStateInformation (data, static_cast<int> (size));
    requireLegalValues (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    require (saved.getSize() > 9, "the saved state is too short");

    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    requireSameValues (processor, reloaded);

    requireFiniteAudio (processor);
    return 0;
}
