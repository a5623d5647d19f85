#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>

/** A saved Ardour 7 session, changed as its file allows: audio placed on a track as Ardour
    imports it (one file per channel among the session's sources, a region on the track's
    playlist), or a plug-in's own copy of its control values taken out. */
class ArdourSessionFile
{
public:
    /** Reads FOLDER/NAME.ardour; isOpen() tells whether that worked. */
    ArdourSessionFile (const juce::File& folder, const juce::String& name);

    bool isOpen() const { return session != nullptr; }

    /** Writes the audio as 32-bit float files into the session's audio folder and lays it from the
        timeline's start on the named track, without fades. False when the track or the session's
        lists are missing or a file cannot be written. */
    bool placeAudio (const juce::String& trackName, const juce::AudioBuffer<float>& audio, double sampleRate);

    /** Removes the control values Ardour keeps beside the named plug-in's own saved state, so that
        opening the session can restore them only through that state. Returns how many it removed. */
    int removeControlValues (const juce::String& pluginName);

    /** Marks the named plug-in's window as open where Ardour keeps the state of its windows, so
        that Ardour's window opens it with the session, at that position on the screen. False
        when no track holds the plug-in. */
    bool showPluginWindow (const juce::String& pluginName, int x, int y);

    /** The values of the named plug-in's controls as Ardour keeps them in the session (its
        "Controllable" entries), by the controls' lower-case names. */
    std::map<std::string, double> controlValues (const juce::String& pluginName) const;

    bool save() const;

private:
    juce::String newId();
    juce::XmlElement* child (const juce::String& tag) const;
    juce::XmlElement* pluginNode (const juce::String& pluginName, juce::XmlElement** route) const;
    juce::XmlElement* playlistOf (const juce::String& trackName) const;
    juce::String addSource (const juce::String& fileName);
    juce::XmlElement& addRegion (juce::XmlElement& parent, const juce::String& name,
                                 const juce::StringArray& sourceIds, const juce::String& length,
                                 bool wholeFile);

    juce::File file;
    juce::File audioFolder;
    std::unique_ptr<juce::XmlElement> session;
};
