#include "RecordingComponentHandler.h"

using namespace Steinberg;

void RecordingComponentHandler::asHostCall (const std::function<void()>& call)
{
    inHostCall = true;
    call();
    inHostCall = false;
}

std::vector<RecordingComponentHandler::Restart> RecordingComponentHandler::restarts() const
{
    const std::lock_guard<std::mutex> held (recording);
    return restartsAskedFor;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent (int32 flags)
{
    const std::lock_guard<std::mutex> held (recording);
    restartsAskedFor.push_back ({flags, inHostCall.load()});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) ||
        FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}
