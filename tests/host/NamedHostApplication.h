#pragma once

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <string>

// The SDK's host application under another name, for the plug-in's code that treats some hosts
// by their name.
class NamedHostApplication : public Steinberg::Vst::HostApplication
{
public:
    explicit NamedHostApplication (std::u16string hostName) : name (std::move (hostName)) {}

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 result) override;

private:
    std::u16string name;
};
