#pragma once

#include "pluginterfaces/base/funknown.h"

// The identifiers a host uses to create Halvane's parts. INLINE_UID lays the words out as the SDK
// stores them on the system at hand; the byte layouts themselves are checked against hand-written
// tables by the factory tests.
namespace HalvaneClassIds
{
inline constexpr Steinberg::uint32 manufacturerCode = 0x43727673; // "Crvs"
inline constexpr Steinberg::uint32 pluginCode = 0x48616C76;       // "Halv"

inline const Steinberg::TUID processor = INLINE_UID (0xABCDEF01, 0x9182FAEB, manufacturerCode, pluginCode);
inline const Steinberg::TUID controller = INLINE_UID (0xABCDEF01, 0x1234ABCD, manufacturerCode, pluginCode);
inline const Steinberg::TUID controllerToProcessorInterface =
    INLINE_UID (0x0101ABAB, 0xABCDEF01, manufacturerCode, pluginCode);
} // namespace HalvaneClassIds
