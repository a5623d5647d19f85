#include "support/VirtualDisplay.h"
#include "tools/XWindowRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        VirtualDisplay::tolerateXErrors();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

bool onlyListsTests (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--gtest_list_tests") == 0)
            return true;

    return false;
}
} // namespace

int main (int argc, char** argv)
{
    std::unique_ptr<VirtualDisplay> display;
    if (!onlyListsTests (argc, argv))
    {
        display = VirtualDisplay::unlessOneIsSet();
        // Before the framework opens the display, which takes close requests only where a window
        // manager has made their atoms.
        if (const auto* name = std::getenv ("DISPLAY"))
            XWindowRequests::announceWindowManagerProtocols (name);
    }

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
    return RUN_ALL_TESTS();
}
