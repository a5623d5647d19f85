#include "processor/PedalPluginProcessor.h"

#include "editor/PedalPluginEditor.h"

#include <cmath>
#include <string_view>

namespace
{
constexpr int parameterVersionHint = 1;
constexpr float continuousStep = 0.001f;
const juce::Identifier stateType{"STATE"};
const juce::Identifier parameterEntryType{"PARAM"};
const juce::Identifier parameterIdProperty{"id"};
const juce::Identifier parameterValueProperty{"value"};

// The framework's XML reader never returns from an element that holds a processing
// instruction followed by text: it skips the instruction, finds text, steps back before the
// instruction and starts again. The state format has no instruction after its declaration.
bool hasInstructionAfterDeclaration (std::string_view text)
{
    text = text.substr (0, text.find ('\0')); // the reader stops at the first zero
    size_t contentStart = 0;
    if (const auto first = text.find_first_not_of (" \t\r\n");
        first != std::string_view::npos && text.substr (first, 5) == "<?xml")
    {
        const auto declarationEnd = text.find ("?>", first);
        contentStart = declarationEnd == std::string_view::npos ? text.size() : declarationEnd + 2;
    }
    return text.find ("<?", contentStart) != std::string_view::npos;
}

// Every multi-byte sequence is a lead byte followed by exactly its continuation bytes. The
// framework's own check looks only at the value a sequence spells, so it takes a lead byte
// followed by another lead byte (0xc7 0xc7) as a character; its reader then walks off the end.
bool hasWholeUtf8Sequences (const char* text, int numBytes)
{
    for (int i = 0; i < numBytes && text[i] != 0; ++i)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        const int continuations = lead < 0x80                   ? 0
                                  : lead >= 0xc2 && lead < 0xe0 ? 1
                                  : lead >= 0xe0 && lead < 0xf0 ? 2
                                  : lead >= 0xf0 && lead < 0xf5 ? 3
                                                                : -1;
        if (continuations < 0)
            return false;

        for (int c = 0; c < continuations; ++c)
            if (++i >= numBytes || (static_cast<unsigned char> (text[i]) & 0xc0) != 0x80)
                return false;
    }
    return true;
}

// The framework's XML reader trusts its text to be UTF-8: a multi-byte sequence cut off at the
// end of the text makes it read past the end. Such text is not well-formed XML, nor is text that
// the reader would never finish; the block is ignored, as any other block that does not parse.
bool hasReadableText (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    if (sizeInBytes <= headerBytes)
        return true; // holds no text; the reader refuses it on its own

    const auto storedLength =
        static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const int textBytes = juce::jmin (sizeInBytes - headerBytes, storedLength);
    if (textBytes <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + headerBytes;
    return hasWholeUtf8Sequences (text, textBytes) &&
           juce::CharPointer_UTF8::isValidString (text, textBytes) &&
           !hasInstructionAfterDeclaration ({text, static_cast<size_t> (textBytes)});
}

// XML allows an attribute name once per element, but the framework's reader keeps every
// repeat: the parameter state would read the first value and the next save write the last.
bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (!names.addIfNotAlreadyThere (element.getAttributeName (i), false))
            return true;

    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;
    return false;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID parameterId{spec.id, parameterVersionHint};

    if (!spec.choices.isEmpty())
        return std::make_unique<juce::AudioParameterChoice> (parameterId, spec.name, spec.choices,
                                                             static_cast<int> (spec.defaultValue));

    if (spec.isToggle)
        return std::make_unique<juce::AudioParameterBool> (parameterId, spec.name, spec.defaultValue > 0.5f);

    return std::make_unique<juce::AudioParameterFloat> (
        parameterId, spec.name, juce::NormalisableRange<float> (0.0f, 1.0f, continuousStep, 1.0f),
        spec.defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const PedalDefinition& definition)
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.reserve (definition.parameters.size());

    for (const auto& parameterSpec : definition.parameters)
        parameters.push_back (makeParameter (parameterSpec));

    return {parameters.begin(), parameters.end()};
}

PedalPluginProcessor::PedalPluginProcessor (PedalDefinition def)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, createParameterLayout (def)), definition (std::move (def)),
      engine (definition.createDSP())
{
    parameterValues.reserve (definition.parameters.size());
    for (const auto& spec : definition.parameters)
        parameterValues.push_back (apvts.getRawParameterValue (spec.id));

    if (definition.activeParameterId.isNotEmpty())
        activeValue = apvts.getRawParameterValue (definition.activeParameterId);
}

PedalPluginProcessor::~PedalPluginProcessor() = default;

const juce::String PedalPluginProcessor::getName() const
{
    return definition.name;
}

void PedalPluginProcessor::prepareToPlay (double sampleRate, int)
{
    engine->prepare (sampleRate);
    setLatencySamples (engine->getLatencySamples());
}

void PedalPluginProcessor::releaseResources() {}

bool PedalPluginProcessor::isActive() const noexcept
{
    // A value that is not a number counts as on.
    return activeValue == nullptr || !(activeValue->load (std::memory_order_relaxed) < 0.5f);
}

void PedalPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int inputChannels = getTotalNumInputChannels();
    const int outputChannels = getTotalNumOutputChannels();
    for (int channel = inputChannels; channel < outputChannels; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (!isActive())
        return;

    for (size_t index = 0; index < parameterValues.size(); ++index)
        engine->setParameter (static_cast<int> (index),
                              parameterValues[index]->load (std::memory_order_relaxed));

    engine->process (buffer);
}

double PedalPluginProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool PedalPluginProcessor::acceptsMidi() const
{
    return false;
}

bool PedalPluginProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* PedalPluginProcessor::createEditor()
{
    return new PedalPluginEditor (*this);
}

bool PedalPluginProcessor::hasEditor() const
{
    return true;
}

int PedalPluginProcessor::getNumPrograms()
{
    return 1;
}

int PedalPluginProcessor::getCurrentProgram()
{
    return 0;
}

void PedalPluginProcessor::setCurrentProgram (int) {}

const juce::String PedalPluginProcessor::getProgramName (int)
{
    return {};
}

void PedalPluginProcessor::changeProgramName (int, const juce::String&) {}

void PedalPluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PedalPluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (!hasReadableText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()) ||
        hasRepeatedAttribute (*xml))
        return;

    auto loaded = juce::ValueTree::fromXml (*xml);
    prepareLoadedState (loaded);
    apvts.replaceState (loaded);
}

void PedalPluginProcessor::prepareLoadedState (juce::ValueTree& loaded) const
{
    // A value that is not a number would reach the engine as one and silence it; it counts as no
    // value, which gives the parameter its default.
    for (auto entry : loaded)
        if (apvts.getParameter (entry.getProperty (parameterIdProperty).toString()) != nullptr &&
            std::isnan (static_cast<double> (entry.getProperty (parameterValueProperty, 0.0))))
            entry.removeProperty (parameterValueProperty, nullptr);

    // The value-tree state would give a parameter that the state lacks its default; it keeps its
    // current value instead, in an entry added at the end.
    for (const auto& spec : definition.parameters)
    {
        if (loaded.getChildWithProperty (parameterIdProperty, spec.id).isValid())
            continue;

        const float current = apvts.getRawParameterValue (spec.id)->load();
        loaded.appendChild (juce::ValueTree (parameterEntryType, {{parameterIdProperty, spec.id},
                                                                  {parameterValueProperty, current}}),
                            nullptr);
    }
}

bool PedalPluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output)
        return false;

    if (definition.stereoOnly)
        return output == juce::AudioChannelSet::stereo();

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}
