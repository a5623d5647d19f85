#include "PedalSettings.h"

#include <cmath>

const std::array<const char*, PedalSettings::count> PedalSettings::ids{
    "field", "current", "flux", "induction", "mix", "mode", "active"};

std::array<float, PedalSettings::count> PedalSettings::inParameterOrder() const
{
    return {field, current, flux, induction, mix, mode, active};
}

PedalSettings PedalSettings::readFrom (const PedalPluginProcessor& processor)
{
    const auto& values = processor.getParameterValues();
    const auto at = [&values] (size_t index) { return values.at (index)->load(); };
    return {at (0), at (1), at (2), at (3), at (4), at (5), at (6)};
}

void PedalSettings::applyTo (PedalPluginProcessor& processor) const
{
    const auto values = inParameterOrder();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto* parameter = processor.apvts.getParameter (ids[i]);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
    }
}

juce::String PedalSettings::toStateElement (const juce::String& rootName) const
{
    const auto entry = [] (const char* id, float value)
    { return juce::String ("<PARAM id=\"") + id + "\" value=\"" + juce::String (value) + "\"/>"; };

    return "<" + rootName + ">" + entry ("active", active) + entry ("current", current) +
           entry ("field", field) + entry ("flux", flux) + entry ("induction", induction) +
           entry ("mix", mix) + entry ("mode", mode) + "</" + rootName + ">";
}

bool PedalSettings::operator== (const PedalSettings& other) const
{
    return inParameterOrder() == other.inParameterOrder();
}

std::ostream& operator<< (std::ostream& stream, const PedalSettings& settings)
{
    const auto values = settings.inParameterOrder();
    stream << "{";
    for (size_t i = 0; i < values.size(); ++i)
        stream << (i == 0 ? " " : ", ") << PedalSettings::ids[i] << " " << values[i];
    return stream << " }";
}
