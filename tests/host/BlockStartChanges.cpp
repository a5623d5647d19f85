#include "BlockStartChanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
template <typename Interface>
tresult answerFor (Interface* self, const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = self;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}
} // namespace

void BlockStartChanges::add (ParamID id, ParamValue normalisedValue)
{
    points.emplace_back (id, normalisedValue);
}

int32 PLUGIN_API BlockStartChanges::getParameterCount()
{
    return static_cast<int32> (points.size());
}

IParamValueQueue* PLUGIN_API BlockStartChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;

    return &points[static_cast<size_t> (index)];
}

IParamValueQueue* PLUGIN_API BlockStartChanges::addParameterData (const ParamID&, int32& index)
{
    index = -1;
    return nullptr;
}

tresult PLUGIN_API BlockStartChanges::queryInterface (const TUID iid, void** object)
{
    return answerFor<IParameterChanges> (this, iid, object);
}

tresult PLUGIN_API BlockStartChanges::Point::getPoint (int32 index, int32& sampleOffset,
                                                       ParamValue& pointValue)
{
    if (index != 0)
        return kResultFalse;

    sampleOffset = 0;
    pointValue = value;
    return kResultOk;
}

tresult PLUGIN_API BlockStartChanges::Point::queryInterface (const TUID iid, void** object)
{
    return answerFor<IParamValueQueue> (this, iid, object);
}
