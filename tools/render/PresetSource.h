#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The preset that halvane-render starts from, given as a factory preset's name or as the path of
    a .vstpreset file. The file's component state is what the plug-in's VST3 component wrote: the
    processor's state block followed by the framework wrapper's own trailer. The trailer is taken
    off as the wrapper takes it off, and the block goes to the processor, so a render hears the
    file exactly as a host that loads it would. */
class PresetSource
{
public:
    /** Finds, reads and checks the preset and restores its state into the processor. Fails, with
        one line fit for the terminal, for a name that no preset has, a file that cannot be read,
        one that is no VST3 preset or is cut short, one made for another plug-in, and one whose
        component state is not a state of this pedal. */
    static juce::Result apply (const juce::String& nameOrPath, juce::AudioProcessor& processor);

    /** Where the first command installs the factory presets: the per-user VST3 preset folder. */
    static juce::File installedFolder();

    static constexpr const char* fileExtension = ".vstpreset";

private:
    static juce::Result find (const juce::String& nameOrPath, juce::File& file);
    static juce::Result readStateBlock (const juce::File& file, juce::MemoryBlock& block);
};
