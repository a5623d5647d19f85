#pragma once

#include "ClapHost.h"
#include "ClapInstance.h"
#include "ClapModule.h"

#include <gtest/gtest.h>

#ifdef HALVANE_CLAP_NATIVE_PATHS
#include "NativePath.h"
#endif

#include <cstdlib>
#include <memory>
#include <string>

/** The module the tests load: the one this build made, or the file HALVANE_CLAP_MODULE names (an
    installed copy). */
inline std::string halvaneClapModule()
{
    if (const char* installed = std::getenv ("HALVANE_CLAP_MODULE");
        installed != nullptr && *installed != '\0')
        return installed;
#ifdef HALVANE_CLAP_NATIVE_PATHS
    // The build machine's path as Wine's Windows sees it.
    return nativePath (HALVANE_CLAP_MODULE_FILE);
#else
    return HALVANE_CLAP_MODULE_FILE;
#endif
}

/** The pedal's parameter ids as CLAP hosts store them in their projects: they never change. */
namespace HalvaneClapIds
{
constexpr clap_id field = 1736598119;
constexpr clap_id current = 1499839450;
constexpr clap_id flux = 1258869346;
constexpr clap_id induction = 850651544;
constexpr clap_id mix = 1469012833;
constexpr clap_id mode = 1819205650;
constexpr clap_id active = 1500879151;

/** The id of the parameter with that text id. */
inline clap_id of (const std::string& textId)
{
    const std::pair<const char*, clap_id> all[] = {
        {"field", field}, {"current", current}, {"flux", flux},    {"induction", induction},
        {"mix", mix},     {"mode", mode},       {"active", active}};
    for (const auto& [name, id] : all)
        if (textId == name)
            return id;
    ADD_FAILURE() << "no parameter " << textId;
    return CLAP_INVALID_ID;
}
} // namespace HalvaneClapIds

/** Halvane.clap loaded for each test, with a host of its own. */
class HalvaneClap : public ::testing::Test
{
protected:
    void SetUp() override { module = std::make_unique<ClapModule> (halvaneClapModule()); }

    void TearDown() override { module.reset(); }

    std::unique_ptr<ClapInstance> makeInstance() { return std::make_unique<ClapInstance> (*module, host); }

    ClapHost host;
    std::unique_ptr<ClapModule> module;
};
