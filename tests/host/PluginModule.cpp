#include "PluginModule.h"

#include <dlfcn.h>
#include <stdexcept>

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

void PluginModule::openLibrary (const std::string& sharedLibraryPath)
{
    // RTLD_LOCAL keeps the module's symbols away from the test's own, as hosts load plug-ins.
    library = dlopen (sharedLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        throw std::runtime_error (std::string ("cannot load ") + sharedLibraryPath + ": " + dlerror());
}

void PluginModule::enterModule()
{
    moduleEntry = reinterpret_cast<ModuleEntryFunction> (findSymbol ("ModuleEntry"));
    moduleExit = reinterpret_cast<ModuleExitFunction> (findSymbol ("ModuleExit"));

    if (moduleEntry == nullptr)
        return;

    if (!moduleEntry (library))
        throw std::runtime_error ("ModuleEntry refused to initialise the module");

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
    return dlsym (library, name);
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
        dlclose (library);

    library = nullptr;
}
