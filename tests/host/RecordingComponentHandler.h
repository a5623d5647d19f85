#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// A host's component handler that notes the restarts the plug-in asks for, and which of them
// came while the host was inside one of its own calls into the plug-in (from any thread: the
// framework may also ask from its own message thread). Lives on the test's stack, so it counts no
// references.
class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    struct Restart
    {
        Steinberg::int32 flags;
        bool duringHostCall;
    };

    // Makes the call as the host's own, noting the restarts asked for meanwhile as such.
    void asHostCall (const std::function<void()>& call);

    std::vector<Restart> restarts() const;

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    mutable std::mutex recording;
    std::vector<Restart> restartsAskedFor;
    std::atomic<bool> inHostCall{false};
};
