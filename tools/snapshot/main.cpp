// Writes a picture of the plug-in's window, as the editor draws it, to a PNG file:
//   halvane-snapshot OUT.png [WIDTH]
// The editor needs a display; run it under Xvfb on a machine without one.
#include "editor/PedalPluginEditor.h"
#include "processor/PedalPluginProcessor.h"

#include <iostream>
#include <memory>

namespace
{
int writeSnapshot (const juce::File& file, int width)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    if (width > 0)
        editor->setSize (width, juce::roundToInt (width / editor->getConstrainer()->getFixedAspectRatio()));

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream (snapshot, png) ||
        !file.replaceWithData (png.getData(), png.getDataSize()))
    {
        std::cerr << "halvane-snapshot: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << file.getFullPathName() << " (" << snapshot.getWidth() << " x " << snapshot.getHeight()
              << ")\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: halvane-snapshot OUT.png [WIDTH]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const int width = argc == 3 ? juce::String (argv[2]).getIntValue() : 0;
    return writeSnapshot (file, width);
}
