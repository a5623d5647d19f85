#include "ClapHost.h"

#include <cstring>

namespace
{
thread_local bool onAudioThread = false;

const clap_host_thread_check threadCheck{
    [] (const clap_host* h) { return static_cast<const ClapHost*> (h->host_data)->isMainThread(); },
    [] (const clap_host*) { return ClapHost::isAudioThread(); }};

const clap_host_params hostParams{[] (const clap_host* h, clap_param_rescan_flags flags)
                                  {
                                      auto& self = *static_cast<ClapHost*> (h->host_data);
                                      if (!self.isMainThread())
                                          ++self.callsOnWrongThread;
                                      if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                                          ++self.valueRescans;
                                  },
                                  [] (const clap_host* h, clap_id, clap_param_clear_flags)
                                  {
                                      auto& self = *static_cast<ClapHost*> (h->host_data);
                                      if (!self.isMainThread())
                                          ++self.callsOnWrongThread;
                                  },
                                  [] (const clap_host* h)
                                  { ++static_cast<ClapHost*> (h->host_data)->flushRequests; }};

const clap_host_state hostState{[] (const clap_host* h)
                                {
                                    auto& self = *static_cast<ClapHost*> (h->host_data);
                                    if (!self.isMainThread())
                                        ++self.callsOnWrongThread;
                                    ++self.stateMarkedDirty;
                                }};
} // namespace

ClapHost::AudioThreadScope::AudioThreadScope()
{
    onAudioThread = true;
}

ClapHost::AudioThreadScope::~AudioThreadScope()
{
    onAudioThread = false;
}

ClapHost::ClapHost() : mainThread (std::this_thread::get_id())
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Halvane test host";
    host.vendor = "Corvessa";
    host.url = "";
    host.version = "1.0";
    host.get_extension = extension;
    host.request_restart = [] (const clap_host*) {};
    host.request_process = [] (const clap_host*) {};
    host.request_callback = [] (const clap_host* h) { ++from (h).callbackRequests; };
}

ClapHost& ClapHost::from (const clap_host* h) noexcept
{
    return *static_cast<ClapHost*> (h->host_data);
}

bool ClapHost::isMainThread() const noexcept
{
    return std::this_thread::get_id() == mainThread;
}

bool ClapHost::isAudioThread() noexcept
{
    return onAudioThread;
}

const void* ClapHost::extension (const clap_host*, const char* id) noexcept
{
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
        return &threadCheck;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &hostState;
    return nullptr;
}
