#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The pedal's presets as VST3 preset files (".vstpreset"), in the form hosts read and the factory
    files have: the processor component's class identifier, the component state exactly as the
    plug-in's VST3 component saves it (the processor's state block, then the framework wrapper's
    trailer), an empty controller state and the meta-information preset browsers show. The
    renderer, the preset menu and the tests read and write presets through this class alone. */
class PedalPresetFile
{
public:
    static constexpr const char* fileExtension = ".vstpreset";

    /** The processor component's class identifier as preset files write it. */
    static juce::String processorClassId();

    /** Where this system's VST3 hosts look for a user's own presets of this plug-in. */
    static juce::File userPresetFolder();

    /** The component state the VST3 component saves for this processor state block (with the
        host's bypass off, as the wrapper saves it). */
    static std::vector<char> componentStateFor (const juce::MemoryBlock& processorState);

    /** The processor's block inside a component state: the wrapper's trailer, if it has one,
        taken off as the wrapper takes it off. Fails when the trailer is damaged. */
    static juce::Result processorStateIn (const std::vector<char>& componentState, juce::MemoryBlock& block);

    /** A whole preset file for the processor state, under the preset's name. */
    static std::vector<char> fileFor (const juce::MemoryBlock& processorState,
                                      const juce::String& presetName);

    /** The processor state block of a preset file's bytes. Fails, saying why in one phrase, for
        bytes that are no VST3 preset or are cut short, a preset of another plug-in and one whose
        component state is not a state of this pedal. */
    static juce::Result read (const juce::MemoryBlock& fileBytes, juce::MemoryBlock& processorState);

    /** read() on a file; fails too when the file cannot be read. */
    static juce::Result readFile (const juce::File& file, juce::MemoryBlock& processorState);

    /** Writes the bytes beside the file first and then moves them over it, so that a file that
        was there stays whole when writing fails. */
    static juce::Result writeFile (const juce::File& file, const std::vector<char>& bytes);
};
