#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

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

    bool save() const;

private:
    juce::String newId();
    juce::XmlElement* child (const juce::String& tag) const;
    juce::XmlElement* playlistOf (const juce::String& trackName) const;
    juce::String addSource (const juce::String& fileName);
    juce::XmlElement& addRegion (juce::XmlElement& parent, const juce::String& name,
                                 const juce::StringArray& sourceIds, const juce::String& length,
                                 bool wholeFile);

    juce::File file;
    juce::File audioFolder;
    std::unique_ptr<juce::XmlElement> session;
};
