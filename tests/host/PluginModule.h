#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <string>

// A VST3 module opened the way a Linux host opens one: the shared library is loaded, its
// ModuleEntry is called with the library handle, and GetPluginFactory hands out the factory.
// Destruction undoes that in reverse: the factory is released, ModuleExit is called and the
// library is closed.
class PluginModule
{
public:
    // Throws std::runtime_error when the library cannot be loaded, ModuleEntry refuses, or the
    // factory export is missing or returns null.
    explicit PluginModule (const std::string& sharedLibraryPath);
    ~PluginModule();

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    Steinberg::IPluginFactory& factory() const { return *pluginFactory; }

    // Whether the library exports the Linux entry points that hosts call around its use.
    bool exportsModuleEntryAndExit() const { return moduleEntry != nullptr && moduleExit != nullptr; }

private:
    using ModuleEntryFunction = bool (*) (void*);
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
