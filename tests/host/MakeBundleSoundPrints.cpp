// Writes the bundle's sound-print table (tests/data/bundle-sound.txt) whole, from the module this
// build made, into the file given as the only argument. Run it only when a change to the sound is
// intended, and say so in the commit; the tests only ever read the table.
#include "BundleSoundCase.h"
#include "ModuleUnderTest.h"
#include "PluginModule.h"
#include "SoundPrintTable.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_bundle_sound_prints OUTPUT_FILE\n";
        return 2;
    }

    PluginModule module (moduleUnderTest());
    SoundPrintTable table;
    for (const auto& soundCase : BundleSoundCase::all())
    {
        const auto channels = soundCase.playThrough (module);
        for (size_t c = 0; c < channels.size(); ++c)
            table.add (soundCase.keyOfChannel (c), BundleSoundCase::digestOf (channels[c]),
                       SoundPrint::of (channels[c]));
    }

    if (!table.write (argv[1]))
    {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << argv[1] << "\n";
    return 0;
}
