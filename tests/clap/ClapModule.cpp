/*
 * Loads a plug-in library, checks and initialises its entry and fetches the plug-in factory, with
 * the differences between Windows and the dlopen systems kept in four small helpers. Each step
 * needs the one before it, and a failure undoes the steps already taken before it throws.
 */
#include "ClapModule.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{
void* openLibrary (const std::string& path)
{
#if defined(_WIN32)
    return reinterpret_cast<void*> (LoadLibraryA (path.c_str()));
#else
    // RTLD_NOW resolves the library's functions at once, so a missing one fails the load here and
    // not a later call.
    return dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* findSymbol (void* library, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
#else
    return dlsym (library, name);
#endif
}

void closeLibrary (void* library)
{
#if defined(_WIN32)
    FreeLibrary (static_cast<HMODULE> (library));
#else
    dlclose (library);
#endif
}

std::string lastError()
{
#if defined(_WIN32)
    return "error " + std::to_string (GetLastError());
#else
    // dlerror gives null when no error is pending, and reading it clears the error.
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
#endif
}
} // namespace

ClapModule::ClapModule (const std::string& path, bool keepLoaded)
    : modulePath (path), keepLibrary (keepLoaded)
{
    library = openLibrary (path);
    if (library == nullptr)
        throw std::runtime_error ("cannot load " + path + ": " + lastError());

    pluginEntry = static_cast<const clap_plugin_entry*> (findSymbol (library, "clap_entry"));
    // The destructor does not run when the constructor throws, so this closes the library itself,
    // even with keepLoaded. It never returns, which lets the lines after each check use the
    // pointer.
    const auto fail = [&] (const std::string& why)
    {
        closeLibrary (library);
        throw std::runtime_error (path + ": " + why);
    };
    if (pluginEntry == nullptr)
        fail ("no clap_entry");
    if (!clap_version_is_compatible (pluginEntry->clap_version))
        fail ("clap_entry of an incompatible CLAP version");
    if (!pluginEntry->init (path.c_str()))
        fail ("clap_entry.init refused");

    pluginFactory =
        static_cast<const clap_plugin_factory*> (pluginEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (pluginFactory == nullptr)
    {
        // init has succeeded by now, so deinit must balance it before the library closes.
        pluginEntry->deinit();
        fail ("no plug-in factory");
    }
}

ClapModule::~ClapModule()
{
    // deinit is code inside the library and has to run before the unload.
    pluginEntry->deinit();
    if (!keepLibrary)
        closeLibrary (library);
}
