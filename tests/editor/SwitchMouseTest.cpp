#include "EditorFixture.h"
#include "MouseDriver.h"
#include "ParameterRecorder.h"

#include <optional>

namespace
{
// At 640 x 680 the foot switch area is (283, 425, 80, 80) and the lever area (477, 183, 120, 72).
const juce::Point<int> footSwitchCentre{323, 465};

class SwitchMouseTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        openEditor();
        showOnScreen();
        mouse.emplace (*editor);
    }

    void clickAndPause (juce::Point<int> position)
    {
        mouse->click (position);
        mouse->pause();
    }

    std::optional<MouseDriver> mouse;
};

TEST_F (SwitchMouseTest, FootSwitchClickTogglesActiveAndASecondClickRestoresIt)
{
    ASSERT_FLOAT_EQ (plainValue ("active"), 1.0f);
    clickAndPause (footSwitchCentre);
    EXPECT_FLOAT_EQ (plainValue ("active"), 0.0f);
    clickAndPause (footSwitchCentre);
    EXPECT_FLOAT_EQ (plainValue ("active"), 1.0f);
}

TEST_F (SwitchMouseTest, FootSwitchActsOnlyOnReleaseInside)
{
    mouse->press (footSwitchCentre);
    EXPECT_FLOAT_EQ (plainValue ("active"), 1.0f) << "nothing happens on press";
    mouse->dragTo ({323, 560});
    mouse->release ({323, 560});
    EXPECT_FLOAT_EQ (plainValue ("active"), 1.0f);
}

TEST_F (SwitchMouseTest, FootSwitchCornersOutsideTheButtonToggleToo)
{
    const juce::Point<int> corners[] = {{283, 425}, {362, 425}, {283, 504}, {362, 504}};
    auto expected = 1.0f;

    for (const auto& corner : corners)
    {
        clickAndPause (corner);
        expected = 1.0f - expected;
        EXPECT_FLOAT_EQ (plainValue ("active"), expected) << corner.toString();
    }
}

TEST_F (SwitchMouseTest, FootSwitchToggleSendsNoChangeGesture)
{
    ParameterRecorder recorder (parameter ("active"));
    clickAndPause (footSwitchCentre);
    EXPECT_EQ (recorder.takeEvents(), (std::vector<std::string>{"value 0.000"}));
}

TEST_F (SwitchMouseTest, LeverBandsSelectTheModesEachInOneChangeGesture)
{
    struct Case
    {
        juce::Point<int> position;
        const char* normalisedValue;
        float mode;
    };

    // Bands of 24 pixels from y 183; the horizontal position does not matter. The first click
    // lands on the mode already selected and still sends it.
    const Case cases[] = {
        {{477, 183}, "value 0.000", 0.0f}, {{596, 206}, "value 0.000", 0.0f},
        {{530, 207}, "value 0.500", 1.0f}, {{480, 230}, "value 0.500", 1.0f},
        {{590, 231}, "value 1.000", 2.0f}, {{500, 254}, "value 1.000", 2.0f},
        {{540, 220}, "value 0.500", 1.0f}, {{540, 190}, "value 0.000", 0.0f},
    };

    ParameterRecorder recorder (parameter ("mode"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position.toString());
        clickAndPause (c.position);
        EXPECT_EQ (recorder.takeEvents(), (std::vector<std::string>{"begin", c.normalisedValue, "end"}));
        EXPECT_FLOAT_EQ (plainValue ("mode"), c.mode);
    }
}

TEST_F (SwitchMouseTest, LeverActsOnlyOnReleaseInside)
{
    ParameterRecorder recorder (parameter ("mode"));
    mouse->press ({530, 250});
    mouse->dragTo ({530, 300});
    mouse->release ({530, 300});
    EXPECT_TRUE (recorder.takeEvents().empty());
    EXPECT_FLOAT_EQ (plainValue ("mode"), 0.0f);
}
} // namespace
