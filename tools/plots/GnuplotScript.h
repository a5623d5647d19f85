#pragma once

#include <juce_core/juce_core.h>

/** The gnuplot commands that draw the sound plots from their data files. */
class GnuplotScript
{
public:
    /** Delay time of every voice against time; the data has time in column 1 and a voice per column. */
    static juce::String delayPlot (const juce::String& modeName, const juce::File& data,
                                   const juce::File& png, const juce::StringArray& voiceTitles);

    /** Wet and dry spectra, the whole band and a close view around the tone; the data has
        frequency, wet level and dry level in dB per line. */
    static juce::String spectrumPlot (const juce::String& modeName, const juce::File& data,
                                      const juce::File& png, float toneHz);
};
