#include "EditorFixture.h"
#include "MessageLoop.h"

namespace
{
constexpr int timerPeriodMilliseconds = 50;
// Time the window system takes from a repaint request to the paint itself.
constexpr int paintLatencyMilliseconds = 40;

/** A transparent child over the whole skin that notes every time the skin is painted. */
class PaintProbe : public juce::Component
{
public:
    PaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};

class HostRefreshTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        auto definition = makeDefinition();
        artwork.useSolidLeverFrames (definition, frameColours);
        openEditor (definition);
        skin().addAndMakeVisible (probe);
        probe.setBounds (skin().getLocalBounds());
        showOnScreen();
    }

    void TearDown() override
    {
        skin().removeChildComponent (&probe);
        EditorFixture::TearDown();
    }

    /** Milliseconds from now until the skin next paints, or -1 when it does not within a second. */
    double millisecondsUntilNextPaint()
    {
        const auto before = probe.paints;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        if (!MessageLoop::runUntil ([&] { return probe.paints > before; }, 1000))
            return -1.0;

        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    const std::vector<juce::Colour> frameColours{juce::Colour (0xffd02020), juce::Colour (0xff20d020),
                                                 juce::Colour (0xff2020d0)};
    PaintProbe probe;
};

TEST_F (HostRefreshTest, SkinRepaintsItselfEveryTimerPeriod)
{
    MessageLoop::runFor (200);
    const auto before = probe.paints;
    MessageLoop::runFor (1000);
    const auto paints = probe.paints - before;

    EXPECT_GE (paints, 10) << "about 20 repaints a second";
    EXPECT_LE (paints, 21);
}

TEST_F (HostRefreshTest, HostChangesShowOnLedAndLeverWithinOneTimerPeriod)
{
    MessageLoop::runFor (200);

    // The host moves both parameters; nothing in the window is told directly.
    setPlainValue ("active", 0.0f);
    setPlainValue ("mode", 2.0f);

    const auto waited = millisecondsUntilNextPaint();
    EXPECT_GE (waited, 0.0) << "the skin never repainted";
    EXPECT_LE (waited, timerPeriodMilliseconds + paintLatencyMilliseconds);

    const auto image = snapshot();
    EXPECT_EQ (image.getPixelAt (320, 412), juce::Colour (0xff4a2606)) << "unlit LED core";
    EXPECT_LE (channelDistance (image.getPixelAt (505, 220), frameColours[2]), 2) << "lever down";
}
} // namespace
