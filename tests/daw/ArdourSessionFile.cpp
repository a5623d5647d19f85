#include "ArdourSessionFile.h"

#include "AudioFiles.h"

namespace
{
// Ardour 7 counts time on its timeline in ticks of this rate ("a" before the number).
constexpr juce::int64 superclockTicksPerSecond = 282240000;
constexpr int sourceFileBits = 32;

juce::String audioTime (juce::int64 frames, double sampleRate)
{
    return "a" + juce::String (frames * superclockTicksPerSecond / static_cast<juce::int64> (sampleRate));
}
} // namespace

ArdourSessionFile::ArdourSessionFile (const juce::File& folder, const juce::String& name)
    : file (folder.getChildFile (name + ".ardour")),
      // Ardour names the session's audio folder after the session's folder, not after the session.
      audioFolder (folder.getChildFile ("interchange")
                       .getChildFile (folder.getFileName())
                       .getChildFile ("audiofiles")),
      session (juce::XmlDocument::parse (file))
{
}

juce::String ArdourSessionFile::newId()
{
    // IDs below the session's counter are taken; the counter moves past each new one.
    const auto id = session->getIntAttribute ("id-counter") + 1;
    session->setAttribute ("id-counter", id);
    return juce::String (id);
}

juce::XmlElement* ArdourSessionFile::child (const juce::String& tag) const
{
    return session->getChildByName (tag);
}

juce::XmlElement* ArdourSessionFile::playlistOf (const juce::String& trackName) const
{
    if (auto* playlists = child ("Playlists"))
        for (auto* playlist : playlists->getChildWithTagNameIterator ("Playlist"))
            if (playlist->getStringAttribute ("name") == trackName)
                return playlist;
    return nullptr;
}

juce::XmlElement& ArdourSessionFile::addRegion (juce::XmlElement& parent, const juce::String& name,
                                                const juce::StringArray& sourceIds,
                                                const juce::String& length, bool wholeFile)
{
    auto* region = parent.createNewChildElement ("Region");
    region->setAttribute ("name", name);
    region->setAttribute ("id", newId());
    region->setAttribute ("type", "audio");
    region->setAttribute ("position", "a0");
    region->setAttribute ("start", "a0");
    region->setAttribute ("length", length + "@a0");
    region->setAttribute ("whole-file", wholeFile ? 1 : 0);
    region->setAttribute ("channels", sourceIds.size());
    region->setAttribute ("scale-amplitude", 1);
    region->setAttribute ("envelope-active", 0);
    region->setAttribute ("fade-in-active", 0);
    region->setAttribute ("fade-out-active", 0);
    for (int channel = 0; channel < sourceIds.size(); ++channel)
    {
        region->setAttribute ("source-" + juce::String (channel), sourceIds[channel]);
        region->setAttribute ("master-source-" + juce::String (channel), sourceIds[channel]);
    }
    return *region;
}

juce::String ArdourSessionFile::addSource (const juce::String& fileName)
{
    auto* source = child ("Sources")->createNewChildElement ("Source");
    source->setAttribute ("name", fileName);
    source->setAttribute ("type", "audio");
    source->setAttribute ("flags", "");
    source->setAttribute ("id", newId());
    source->setAttribute ("natural-position", "a0");
    source->setAttribute ("channel", 0);
    source->setAttribute ("origin", "");
    source->setAttribute ("gain", 1);
    return source->getStringAttribute ("id");
}

bool ArdourSessionFile::placeAudio (const juce::String& trackName, const juce::AudioBuffer<float>& audio,
                                    double sampleRate)
{
    auto* playlist = isOpen() ? playlistOf (trackName) : nullptr;
    if (playlist == nullptr || child ("Sources") == nullptr || child ("Regions") == nullptr)
        return false;

    // One mono file a channel, as Ardour keeps an imported file's channels.
    juce::StringArray sourceIds;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto fileName = trackName + "-input%" + juce::String::charToString ('a' + channel) + ".wav";
        juce::AudioBuffer<float> mono (1, audio.getNumSamples());
        mono.copyFrom (0, 0, audio, channel, 0, audio.getNumSamples());
        if (!AudioFiles::writeWav (audioFolder.getChildFile (fileName), mono, sampleRate, sourceFileBits))
            return false;
        sourceIds.add (addSource (fileName));
    }

    // The whole file among the session's regions, and a copy of it on the track.
    const auto length = audioTime (audio.getNumSamples(), sampleRate);
    addRegion (*child ("Regions"), trackName + "-input", sourceIds, length, true);
    addRegion (*playlist, trackName + "-input.1", sourceIds, length, false);
    return true;
}

int ArdourSessionFile::removeControlValues (const juce::String& pluginName)
{
    // Ardour keeps each control's value twice beside the plug-in's saved state: as a "Port" of the
    // plug-in's own node and as the "value" of the control's "Controllable".
    int removed = 0;
    if (auto* routes = child ("Routes"))
        for (auto* route : routes->getChildWithTagNameIterator ("Route"))
            for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                if (processor->getStringAttribute ("name") == pluginName)
                    for (auto* element : processor->getChildIterator())
                    {
                        if (element->hasTagName ("Controllable") && element->hasAttribute ("value"))
                        {
                            element->removeAttribute ("value");
                            ++removed;
                        }
                        while (auto* port = element->getChildByName ("Port"))
                        {
                            element->removeChildElement (port, true);
                            ++removed;
                        }
                    }
    return removed;
}

juce::XmlElement* ArdourSessionFile::pluginNode (const juce::String& pluginName,
                                                 juce::XmlElement** route) const
{
    if (auto* routes = child ("Routes"))
        for (auto* candidate : routes->getChildWithTagNameIterator ("Route"))
            for (auto* processor : candidate->getChildWithTagNameIterator ("Processor"))
                if (processor->getStringAttribute ("name") == pluginName)
                {
                    if (route != nullptr)
                        *route = candidate;
                    return processor;
                }
    return nullptr;
}

bool ArdourSessionFile::showPluginWindow (const juce::String& pluginName, int x, int y)
{
    juce::XmlElement* route = nullptr;
    auto* plugin = pluginNode (pluginName, &route);
    if (plugin == nullptr)
        return false;

    // Ardour 7.3 names a plug-in's window "P-<route id>-<processor id>" among the windows of the
    // session's "UI" entry and shows it again when it was visible as the session was saved.
    auto* extra = child ("Extra");
    if (extra == nullptr)
        extra = session->createNewChildElement ("Extra");
    auto* ui = extra->getChildByName ("UI");
    if (ui == nullptr)
        ui = extra->createNewChildElement ("UI");
    auto* window = ui->createNewChildElement ("Window");
    window->setAttribute ("name",
                          "P-" + route->getStringAttribute ("id") + "-" + plugin->getStringAttribute ("id"));
    window->setAttribute ("visible", 1);
    window->setAttribute ("x-off", x);
    window->setAttribute ("y-off", y);
    window->setAttribute ("x-size", -1);
    window->setAttribute ("y-size", -1);
    return true;
}

std::map<std::string, double> ArdourSessionFile::controlValues (const juce::String& pluginName) const
{
    std::map<std::string, double> values;
    if (const auto* plugin = pluginNode (pluginName, nullptr))
        for (const auto* control : plugin->getChildWithTagNameIterator ("Controllable"))
            if (control->hasAttribute ("value"))
                values[control->getStringAttribute ("name").toLowerCase().toStdString()] =
                    control->getDoubleAttribute ("value");
    return values;
}

bool ArdourSessionFile::save() const
{
    return isOpen() && session->writeTo (file);
}
