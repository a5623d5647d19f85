#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <string>

// A VST3 module opened the way a host opens one: the library is loaded, its entry function is
// called (ModuleEntry with the library handle on Linux, InitDll on Windows), and
// GetPluginFactory hands out the factory. Destruction undoes that in reverse: the factory is
// released, the exit function (ModuleExit, ExitDll) is called and the library is closed.
class PluginModule
{
public:
    // Throws std::runtime_error when the library cannot be loaded, the entry function refuses,
    // or the factory export is missing or returns null.
    explicit PluginModule (const std::string& sharedLibraryPath);
    ~PluginModule();

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    Steinberg::IPluginFactory& factory() const { return *pluginFactory; }

    // Whether the library exports the entry and exit functions that hosts of its system call
    // around its use.
    bool exportsModuleEntryAndExit() const { return moduleEntry != nullptr && moduleExit != nullptr; }

    // Whether the library at this path is mapped into the process.
    static bool isLoaded (const std::string& sharedLibraryPath);

private:
#ifdef _WIN32
    using ModuleEntryFunction = bool (*)();
#else
    using ModuleEntryFunction = bool (*) (void*);
#endif
    using ModuleExitFunction = bool (*)();
    using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

    void openLibrary (const std::string& sharedLibraryPath);
    void enterModule();
    void fetchFactory();
    void* findSymbol (const char* name) const;
    void closeLibrary();

    void* library = nullptr;
    ModuleEntryFunction moduleEntry = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
};
