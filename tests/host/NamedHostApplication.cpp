#include "NamedHostApplication.h"

#include <algorithm>

using namespace Steinberg;

tresult PLUGIN_API NamedHostApplication::getName (Vst::String128 result)
{
    const auto length = std::min (name.size(), static_cast<size_t> (127));
    std::copy_n (name.begin(), length, result);
    result[length] = 0;
    return kResultOk;
}
