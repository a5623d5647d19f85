#pragma once

#include <cstdlib>
#include <string>

// The module file the bundle tests load: the one this build made, or, where the environment's
// HALVANE_VST3_MODULE names one, that file (an installed copy, for the installer's test).
inline std::string moduleUnderTest()
{
    if (const char* installed = std::getenv ("HALVANE_VST3_MODULE");
        installed != nullptr && *installed != '\0')
        return installed;
    return HALVANE_VST3_MODULE_FILE;
}
