#include "NativePath.h"

std::string nativePath (const std::string& buildMachinePath)
{
#ifdef _WIN32
    std::string converted = buildMachinePath;

    if (!converted.empty() && converted.front() == '/')
        converted = "Z:" + converted;

    for (auto& c : converted)
        if (c == '/')
            c = '\\';

    return converted;
#else
    return buildMachinePath;
#endif
}
