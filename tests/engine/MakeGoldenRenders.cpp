// Writes the golden renders into the folder given as the only argument. Run it only when a
// change to the sound is intended, and say so in the commit.
#include "GoldenScenario.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_golden_renders OUTPUT_DIR\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    for (int mode = 0; mode < 3; ++mode)
        for (int channels : {1, 2})
        {
            const auto file = folder.getChildFile (goldenFileName (mode, channels));
            if (!file.replaceWithData (toRawSamples (renderGoldenScenario (mode, channels)).getData(),
                                       static_cast<size_t> (4096 * channels) * sizeof (float)))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
            std::cout << file.getFullPathName() << "\n";
        }
    return 0;
}
