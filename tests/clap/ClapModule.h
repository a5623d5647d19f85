#pragma once

#include <clap/clap.h>

#include <string>

/** A .clap file loaded as a host loads it: the library opened, its clap_entry initialised with
    the file's path; deinitialised and unloaded again when this goes. Throws std::runtime_error,
    naming the file and the step, when any of it fails. */
class ClapModule
{
public:
    /** When the library is kept (keepLoaded), it stays in memory after deinit, as some hosts keep
        modules: what it allocated then remains traceable to it. */
    explicit ClapModule (const std::string& path, bool keepLoaded = false);
    ~ClapModule();

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

    const clap_plugin_entry& entry() const noexcept { return *pluginEntry; }
    const clap_plugin_factory& factory() const noexcept { return *pluginFactory; }
    const std::string& path() const noexcept { return modulePath; }

private:
    std::string modulePath;
    void* library = nullptr;
    bool keepLibrary = false;
    const clap_plugin_entry* pluginEntry = nullptr;
    const clap_plugin_factory* pluginFactory = nullptr;
};
