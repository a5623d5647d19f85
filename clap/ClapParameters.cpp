#include "clap/ClapParameters.h"

#include <cmath>
#include <cstring>

namespace
{
// Thirty-one bits, so that no id can be CLAP_INVALID_ID.
constexpr std::uint32_t idMask = 0x7fffffffu;
} // namespace

ClapParameters::ClapParameters (PedalPluginProcessor& processorToPresent) : processor (processorToPresent)
{
    const auto& specs = processor.definition.parameters;
    const auto& audioValues = processor.getParameterValues();
    // One bit of changedByAudio per parameter.
    jassert (specs.size() <= 64);

    entries.reserve (specs.size());
    for (size_t index = 0; index < specs.size(); ++index)
    {
        const auto& spec = specs[index];
        auto* parameter = processor.apvts.getParameter (spec.id);
        const auto& range = parameter->getNormalisableRange();
        entries.push_back ({idFor (spec.id), parameter, audioValues[index], range.start, range.end,
                            !spec.choices.isEmpty(), spec.choices.isEmpty() && spec.isToggle});
        hostValues[index].store (audioValues[index]->load (std::memory_order_relaxed),
                                 std::memory_order_relaxed);
        parameter->addListener (this);
    }
}

ClapParameters::~ClapParameters()
{
    for (auto& entry : entries)
        entry.parameter->removeListener (this);
}

void ClapParameters::reportTo (const clap_host& host, const clap_host_params* hostParams) noexcept
{
    reportingHost = &host;
    reportingParams = hostParams;
}

ClapParameters::FromHost::FromHost (ClapParameters& parametersToQuiet) noexcept
    : parameters (parametersToQuiet), previous (parametersToQuiet.hostIsChanging)
{
    parameters.hostIsChanging = true;
}

ClapParameters::FromHost::~FromHost()
{
    parameters.hostIsChanging = previous;
}

void ClapParameters::parameterValueChanged (int parameterIndex, float newValue)
{
    for (const auto& entry : entries)
        if (entry.parameter->getParameterIndex() == parameterIndex)
            queueWindowChange (parameterIndex, CLAP_EVENT_PARAM_VALUE,
                               entry.parameter->convertFrom0to1 (newValue));
}

void ClapParameters::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    queueWindowChange (parameterIndex,
                       gestureIsStarting ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END,
                       0.0);
}

void ClapParameters::queueWindowChange (int parameterIndex, std::uint16_t eventType, double plainValue)
{
    // Only the window's changes, which it makes on the main thread, go back to the host.
    if (hostIsChanging || !juce::MessageManager::existsAndIsCurrentThread())
        return;

    for (const auto& entry : entries)
    {
        if (entry.parameter->getParameterIndex() != parameterIndex)
            continue;

        const auto scope = windowQueue.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 1)
            windowChanges[(size_t)(scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = {
                entry.id, eventType, plainValue};
        if (reportingParams != nullptr && reportingHost != nullptr)
            reportingParams->request_flush (reportingHost);
        return;
    }
}

void ClapParameters::writeWindowChanges (const clap_output_events* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    while (windowQueue.getNumReady() > 0)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        windowQueue.prepareToRead (1, start1, size1, start2, size2);
        const auto& change = windowChanges[(size_t)(size1 == 1 ? start1 : start2)];
        bool pushed = false;
        if (change.eventType == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value event{};
            event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = change.id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = change.plainValue;
            pushed = out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture event{};
            event.header = {sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.eventType, 0};
            event.param_id = change.id;
            pushed = out->try_push (out, &event.header);
        }
        if (!pushed)
            return; // the host's list is full: the rest waits for the next block
        windowQueue.finishedRead (1);
    }
}

clap_id ClapParameters::idFor (const juce::String& parameterId) noexcept
{
    // FNV-1a over the id's UTF-8 bytes: fixed by the text alone, on every system.
    std::uint32_t hash = 2166136261u;
    for (auto* c = parameterId.toRawUTF8(); *c != 0; ++c)
        hash = (hash ^ static_cast<unsigned char> (*c)) * 16777619u;
    return hash & idMask;
}

int ClapParameters::indexOf (clap_id id) const noexcept
{
    for (size_t index = 0; index < entries.size(); ++index)
        if (entries[index].id == id)
            return static_cast<int> (index);
    return -1;
}

bool ClapParameters::describe (std::uint32_t index, clap_param_info& info) const
{
    if (index >= entries.size())
        return false;

    const auto& entry = entries[index];
    std::memset (&info, 0, sizeof (info));
    info.id = entry.id;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (entry.isChoice)
        info.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    if (entry.isToggle)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    info.cookie = nullptr;
    entry.parameter->getName (CLAP_NAME_SIZE).copyToUTF8 (info.name, CLAP_NAME_SIZE);
    info.module[0] = '\0';
    info.min_value = entry.minimum;
    info.max_value = entry.maximum;
    info.default_value = entry.parameter->convertFrom0to1 (entry.parameter->getDefaultValue());
    return true;
}

bool ClapParameters::plainValue (clap_id id, double& value) const noexcept
{
    const auto index = indexOf (id);
    if (index < 0)
        return false;

    value = entries[(size_t)index].audioValue->load (std::memory_order_relaxed);
    return true;
}

bool ClapParameters::valueToText (clap_id id, double value, char* text, std::uint32_t capacity) const
{
    const auto index = indexOf (id);
    if (index < 0 || text == nullptr || capacity == 0 || std::isnan (value))
        return false;

    const auto& entry = entries[(size_t)index];
    const auto plain = juce::jlimit (entry.minimum, entry.maximum, static_cast<float> (value));
    // What the VST3 shows: the parameter's text for the normalised value.
    const auto shown = entry.parameter->getText (entry.parameter->convertTo0to1 (plain), 128);
    shown.copyToUTF8 (text, capacity);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* text, double& value) const
{
    const auto index = indexOf (id);
    if (index < 0 || text == nullptr)
        return false;

    const auto& entry = entries[(size_t)index];
    const auto normalised = entry.parameter->getValueForText (juce::String::fromUTF8 (text));
    if (std::isnan (normalised))
        return false;

    value = entry.parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

bool ClapParameters::setFromHost (clap_id id, double plain) noexcept
{
    const auto index = indexOf (id);
    if (index < 0 || std::isnan (plain))
        return false;

    auto& entry = entries[(size_t)index];
    const auto clamped = juce::jlimit (entry.minimum, entry.maximum, static_cast<float> (plain));
    // The same steps as the framework's listener takes from a host's normalised value to the
    // value the audio path reads, so a change sounds as it does through the VST3 or the renderer.
    entry.parameter->setValue (entry.parameter->convertTo0to1 (clamped));
    const auto applied = entry.parameter->convertFrom0to1 (entry.parameter->getValue());
    entry.audioValue->store (applied, std::memory_order_relaxed);
    // Kept apart from the parameter's value before the changed bit is set, so that the publish
    // the bit asks for sees it.
    hostValues[(size_t)index].store (applied, std::memory_order_relaxed);
    changedByAudio.fetch_or (std::uint64_t{1} << index, std::memory_order_acq_rel);
    return true;
}

void ClapParameters::publishChangesFromAudio()
{
    const FromHost quiet (*this);
    const auto changed = changedByAudio.exchange (0, std::memory_order_acq_rel);
    if (changed == 0)
        return;

    for (size_t index = 0; index < entries.size(); ++index)
    {
        if ((changed & (std::uint64_t{1} << index)) == 0)
            continue;

        const auto& entry = entries[index];
        // The tree is what the state saves. It gets the host's last value, not the parameter's:
        // the tree's listener sets the parameter to the tree's value where the two differ, and
        // the audio thread may have set a newer one since the parameter was read, which the next
        // publish would then never see. Then the window's attachments hear of it.
        processor.apvts.state.getChildWithProperty ("id", entry.parameter->paramID)
            .setProperty ("value", hostValues[index].load (std::memory_order_relaxed), nullptr);
        entry.parameter->sendValueChangedMessageToListeners (entry.parameter->getValue());
    }
}
