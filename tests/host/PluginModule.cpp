#include "PluginModule.h"

#include "NativePath.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{
#ifdef _WIN32
std::wstring windowsPath (const std::string& path)
{
    const auto converted = nativePath (path);
    return std::wstring (converted.begin(), converted.end());
}

constexpr auto moduleEntryName = "InitDll";
constexpr auto moduleExitName = "ExitDll";
#else
constexpr auto moduleEntryName = "ModuleEntry";
constexpr auto moduleExitName = "ModuleExit";
#endif
} // namespace

PluginModule::PluginModule (const std::string& sharedLibraryPath)
{
    openLibrary (sharedLibraryPath);

    try
    {
        enterModule();
        fetchFactory();
    }
    catch (...)
    {
        closeLibrary();
        throw;
    }
}

PluginModule::~PluginModule()
{
    closeLibrary();
}

bool PluginModule::isLoaded (const std::string& sharedLibraryPath)
{
#ifdef _WIN32
    return GetModuleHandleW (windowsPath (sharedLibraryPath).c_str()) != nullptr;
#else
    auto* handle = dlopen (sharedLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);

    if (handle != nullptr)
        dlclose (handle);

    return handle != nullptr;
#endif
}

void PluginModule::openLibrary (const std::string& sharedLibraryPath)
{
#ifdef _WIN32
    library = LoadLibraryW (windowsPath (sharedLibraryPath).c_str());

    if (library == nullptr)
        throw std::runtime_error ("cannot load " + sharedLibraryPath + ": error " +
                                  std::to_string (GetLastError()));
#else
    // RTLD_LOCAL keeps the module's symbols away from the test's own, as hosts load plug-ins.
    library = dlopen (sharedLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        throw std::runtime_error (std::string ("cannot load ") + sharedLibraryPath + ": " + dlerror());
#endif
}

void PluginModule::enterModule()
{
    moduleEntry = reinterpret_cast<ModuleEntryFunction> (findSymbol (moduleEntryName));
    moduleExit = reinterpret_cast<ModuleExitFunction> (findSymbol (moduleExitName));

    if (moduleEntry == nullptr)
        return;

#ifdef _WIN32
    const bool accepted = moduleEntry();
#else
    const bool accepted = moduleEntry (library);
#endif

    if (!accepted)
        throw std::runtime_error (std::string (moduleEntryName) + " refused to initialise the module");

    entered = true;
}

void PluginModule::fetchFactory()
{
    auto getFactory = reinterpret_cast<GetFactoryFunction> (findSymbol ("GetPluginFactory"));

    if (getFactory == nullptr)
        throw std::runtime_error ("the module does not export GetPluginFactory");

    pluginFactory = getFactory();

    if (pluginFactory == nullptr)
        throw std::runtime_error ("GetPluginFactory returned no factory");
}

void* PluginModule::findSymbol (const char* name) const
{
#ifdef _WIN32
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
#else
    return dlsym (library, name);
#endif
}

void PluginModule::closeLibrary()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();

    pluginFactory = nullptr;

    if (entered && moduleExit != nullptr)
        moduleExit();

    entered = false;

    if (library != nullptr)
    {
#ifdef _WIN32
        FreeLibrary (static_cast<HMODULE> (library));
#else
        dlclose (library);
#endif
    }

    library = nullptr;
}
