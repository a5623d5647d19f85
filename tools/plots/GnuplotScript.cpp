#include "GnuplotScript.h"

namespace
{
juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName().replace ("'", "''") + "'";
}

juce::String header (const juce::File& png, int width, int height)
{
    return "set terminal pngcairo size " + juce::String (width) + "," + juce::String (height) +
           " enhanced font 'DejaVu Sans,10'\n"
           "set output " +
           quoted (png) + "\nset grid lc rgb '#d0d0d0'\nset key outside right top\n";
}
} // namespace

juce::String GnuplotScript::delayPlot (const juce::String& modeName, const juce::File& data,
                                       const juce::File& png, const juce::StringArray& voiceTitles)
{
    auto script = header (png, 900, 380);
    script << "set title '" << modeName << ": delay time of every voice over 10 s (default knobs)'\n"
           << "set xlabel 'time (s)'\nset ylabel 'delay (ms)'\nset xrange [0:10]\n"
           << "plot ";

    for (int voice = 0; voice < voiceTitles.size(); ++voice)
        script << (voice > 0 ? ", \\\n     " : "") << quoted (data) << " using 1:" << (voice + 2)
               << " with lines lw 1.5 title '" << voiceTitles[voice] << "'";

    return script << "\nunset output\n";
}

juce::String GnuplotScript::spectrumPlot (const juce::String& modeName, const juce::File& data,
                                          const juce::File& png, float toneHz)
{
    const juce::String tone (juce::roundToInt (toneHz));
    auto script = header (png, 1100, 400);
    script << "set multiplot layout 1,2 title '" << modeName << ": spectrum of the wet output for a " << tone
           << " Hz sine at -12 dBFS (default knobs, Mix fully wet)'\n"
           << "set ylabel 'level (dB re. input tone)'\nset yrange [-140:10]\nset key inside right top\n"
           << "set logscale x\nset xrange [20:20000]\nset xlabel 'frequency (Hz)'\nset title 'whole band'\n"
           << "plot " << quoted (data) << " using 1:3 with lines lc rgb '#a0a0a0' title 'dry tone', \\\n     "
           << quoted (data) << " using 1:2 with lines lc rgb '#c0392b' title 'wet'\n"
           << "unset logscale x\nset xrange [" << (toneHz - 40.0f) << ":" << (toneHz + 40.0f) << "]\n"
           << "set title 'around the tone: the chorus spreads it into sidebands'\n"
           << "plot " << quoted (data) << " using 1:3 with lines lc rgb '#a0a0a0' title 'dry tone', \\\n     "
           << quoted (data) << " using 1:2 with lines lc rgb '#c0392b' title 'wet'\n"
           << "unset multiplot\nunset output\n";
    return script;
}
