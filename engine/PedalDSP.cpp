#include "engine/PedalDSP.h"

PedalDSP::~PedalDSP() = default;

int PedalDSP::getLatencySamples() const
{
    return 0;
}
