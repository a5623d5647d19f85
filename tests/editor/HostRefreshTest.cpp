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

TEST_F (HostRefreshTest, IdleSkinPaintsNothing)
{
    MessageLoop::runFor (200);
    const auto before = probe.paints;
    MessageLoop::runFor (1000);

    EXPECT_EQ (probe.paints - before, 0) << "nothing changed, yet the skin repainted";
}

/** One host change of what the LED or the lever shows, and the paints it should cause. */
struct OverlayChange
{
    const char* what;
    const char* parameterId;
    float plainValue;
    int expectedPaints; // 0 when the value leaves the picture as it is
};

TEST_F (HostRefreshTest, EachChangeOfLedOrLeverRepaintsOnceWithinOneTimerPeriodAndNothingElseDoes)
{
    const OverlayChange changes[] = {
        {"switch off", "active", 0.0f, 1},       {"switch on again", "active", 1.0f, 1},
        {"lever to Dynamo", "mode", 1.0f, 1},    {"lever to Generator", "mode", 2.0f, 1},
        {"lever back to Coil", "mode", 0.0f, 1}, {"switch set on while on", "active", 1.0f, 0},
    };
    MessageLoop::runFor (200);

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        setPlainValue (change.parameterId, change.plainValue);

        const auto waited = millisecondsUntilNextPaint();
        if (change.expectedPaints == 0)
        {
            EXPECT_LT (waited, 0.0) << "the skin repainted for a change it does not show";
            continue;
        }
        EXPECT_GE (waited, 0.0) << "the skin never repainted";
        EXPECT_LE (waited, timerPeriodMilliseconds + paintLatencyMilliseconds);

        // The window system may follow the change with one more paint of its own; after that,
        // nothing.
        MessageLoop::runFor (100);
        const auto paintsAfterChange = probe.paints;
        MessageLoop::runFor (300);
        EXPECT_EQ (probe.paints, paintsAfterChange) << "the skin went on repainting after the change showed";
    }
}

TEST_F (HostRefreshTest, AChangePaintedOnlyInPartStillRepaintsTheWholeSkin)
{
    MessageLoop::runFor (200);

    // The switch goes off and, before the timer looks, a paint clipped to a knob (as when the
    // knob repaints itself) draws the skin: the LED was not in it, so it has not been shown yet.
    setPlainValue ("active", 0.0f);
    juce::Image partial (juce::Image::ARGB, skin().getWidth(), skin().getHeight(), true);
    {
        juce::Graphics g (partial);
        g.reduceClipRegion (knob (0).getBounds());
        skin().paint (g);
    }

    const auto waited = millisecondsUntilNextPaint();
    EXPECT_GE (waited, 0.0) << "the unlit LED never reached the screen";
    EXPECT_LE (waited, timerPeriodMilliseconds + paintLatencyMilliseconds);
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
