#pragma once

#include <vector>

/** Test audio with the same bits on every system, whatever its C library: for comparing what a
    module built for one system plays with what another's plays, sample for sample. */
class PortableSignal
{
public:
    /** A second and a half of three partials over a little noise, a different mix on each side,
        so that a chorus has harmonics and a noise floor to move and the two sides differ. */
    static std::vector<std::vector<float>> partialsOverNoise (int numChannels, double sampleRate);

    /** sin (2 pi turns) for turns in [0, 1), in additions and multiplications only. */
    static double sineOfTurns (double turns);
};
