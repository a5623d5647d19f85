// The edit controller of the built bundle told of a component state, as a host does when it opens
// a session or loads a preset: it takes the state's values, and asks the host to read them all
// again, except of Ardour, which reads them by itself and would wait forever on a request made
// from within this call while it loads a preset (Ardour 7.3).

#include "BundleInstance.h"
#include "ModuleUnderTest.h"
#include "NamedHostApplication.h"
#include "PluginModule.h"
#include "RecordingComponentHandler.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace Steinberg;
using namespace Steinberg::Vst;

struct StateHost
{
    const char* name;
    std::u16string hostName;
    bool askedToReadValues;
};

// Names each case after the host, which CTest also takes for the test's name.
void PrintTo (const StateHost& host, std::ostream* out)
{
    *out << host.name;
}

class BundleControllerState : public testing::TestWithParam<StateHost>
{
protected:
    /** The host of this case, kept for the program's life like the other tests' host: a loaded
        module keeps one reference to the host context it was given, which it has not given back
        when it is unloaded (a host object made for one load would be reported as leaked). */
    static IHostApplication& hostNamed (const std::u16string& name)
    {
        static std::map<std::u16string, NamedHostApplication> hosts;
        return hosts.try_emplace (name, name).first->second;
    }
};

TEST_P (BundleControllerState, TakesTheValuesAndAsksTheHostToReadThemOnlyWhereItWouldNot)
{
    auto* host = &hostNamed (GetParam().hostName);
    PluginModule module (moduleUnderTest());

    std::vector<char> state;
    {
        BundleInstance source (module, *host);
        source.setParameters ({{u"Field", 0.9}, {u"Mode", 1.0}});
        std::vector<std::vector<float>> block (2, std::vector<float> (BundleInstance::blockSize));
        source.process (block);
        state = source.getState();
    }

    RecordingComponentHandler handler;
    BundleInstance instance (module, *host);
    ASSERT_EQ (instance.getController()->setComponentHandler (&handler), kResultOk);
    handler.asHostCall (
        [&]
        {
            ASSERT_TRUE (instance.setState (state));
            MemoryStream stream (state.data(), static_cast<TSize> (state.size()));
            EXPECT_EQ (instance.getController()->setComponentState (&stream), kResultOk);
        });

    EXPECT_NEAR (instance.getControllerValue (u"Field"), 0.9, 1.0e-6);
    EXPECT_NEAR (instance.getControllerValue (u"Mode"), 1.0, 1.0e-6);

    bool askedToReadValues = false;
    for (const auto& restart : handler.restarts())
        askedToReadValues =
            askedToReadValues || (restart.duringHostCall && (restart.flags & kParamValuesChanged) != 0);
    EXPECT_EQ (askedToReadValues, GetParam().askedToReadValues);
    instance.getController()->setComponentHandler (nullptr);
}

INSTANTIATE_TEST_SUITE_P (ByName, BundleControllerState,
                          testing::Values (StateHost{"Ardour", u"Ardour", false},
                                           StateHost{"AnyOtherHost", u"Any Other Host", true}),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
