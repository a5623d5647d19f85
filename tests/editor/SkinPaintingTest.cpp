#include "EditorFixture.h"

#include <cmath>
#include <functional>

namespace
{
const juce::Colour unlitGlow{0xff2e1905};
const juce::Colour unlitCore{0xff4a2606};
const juce::Colour unlitRim{0xff2e1703};

using SkinPaintingTest = EditorFixture;

TEST_F (SkinPaintingTest, ActivePedalShowsTheLitLedOfTheSkin)
{
    openAtFullSize();
    setPlainValue ("active", 1.0f);

    const auto image = snapshot();
    const auto skinImage = decodedSkin();
    EXPECT_EQ (image.getPixelAt (ledAtFullSize.x, ledAtFullSize.y), skinImage.getPixelAt (625, 736));
    EXPECT_EQ (image.getPixelAt (ledAtFullSize.x + 20, ledAtFullSize.y), skinImage.getPixelAt (645, 736));
}

TEST_F (SkinPaintingTest, InactivePedalCoversTheLedWithCoreRimAndGlow)
{
    openAtFullSize();
    setPlainValue ("active", 0.0f);
    const auto image = snapshot();
    const auto at = [&] (int dx) { return image.getPixelAt (ledAtFullSize.x + dx, ledAtFullSize.y); };

    EXPECT_EQ (at (0), unlitCore);
    EXPECT_EQ (at (-10), unlitCore);
    // The rim is 1.68 pixels wide around radius 14; pixel 13 to 14 is mostly rim.
    EXPECT_LE (channelDistance (at (13), unlitRim), 6);
    // Solid glow out to 65 % of the 42-pixel radius.
    EXPECT_EQ (at (20), unlitGlow);
    EXPECT_EQ (at (-26), unlitGlow);
}

TEST_F (SkinPaintingTest, UnlitLedTouchesNothingBeyondItsGlowRadius)
{
    openAtFullSize();
    setPlainValue ("active", 1.0f);
    const auto lit = snapshot();
    setPlainValue ("active", 0.0f);
    const auto unlit = snapshot();

    int changedOutside = 0;
    int changedInside = 0;
    for (int y = 0; y < fullHeight; ++y)
        for (int x = 0; x < fullWidth; ++x)
        {
            const auto changed = lit.getPixelAt (x, y) != unlit.getPixelAt (x, y);
            const auto distance = ledAtFullSize.toFloat().getDistanceFrom (
                {static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f});
            (distance > 43.0f ? changedOutside : changedInside) += changed ? 1 : 0;
        }

    EXPECT_EQ (changedOutside, 0);
    EXPECT_GT (changedInside, 4000); // most of the 5500 pixels of the disc
}

TEST_F (SkinPaintingTest, LedWithATransparentCoreColourDrawsOnlyTheGlow)
{
    auto definition = makeDefinition();
    definition.footSwitches[0].ledColour = 0x004a2606;
    openAtFullSize (definition);
    setPlainValue ("active", 0.0f);

    EXPECT_EQ (snapshot().getPixelAt (ledAtFullSize.x, ledAtFullSize.y), unlitGlow);
}

TEST_F (SkinPaintingTest, UnlitLedAtTheInitialSize)
{
    openEditor();
    setPlainValue ("active", 0.0f);
    const auto image = snapshot();

    // Centre (320, 412), core radius 8, glow radius 24 (solid to 15.6).
    EXPECT_EQ (image.getPixelAt (320, 412), unlitCore);
    EXPECT_EQ (image.getPixelAt (320 + 12, 412), unlitGlow);
    EXPECT_EQ (image.getPixelAt (320, 412 - 13), unlitGlow);
}

struct LeverCase
{
    float rawValue;
    int expectedFrame;
    bool isChoiceIndex; // a value the choice parameter itself can hold
};

class LeverFrameTest : public SkinPaintingTest, public ::testing::WithParamInterface<LeverCase>
{
protected:
    const std::vector<juce::Colour> frameColours{juce::Colour (0xffd02020), juce::Colour (0xff20d020),
                                                 juce::Colour (0xff2020d0)};
};

TEST_P (LeverFrameTest, RawModeValueSelectsTheFrame)
{
    auto definition = makeDefinition();
    artwork.useSolidLeverFrames (definition, frameColours);
    openAtFullSize (definition);

    // A choice parameter only ever holds whole indices; other values go straight into the raw
    // value that the painting reads.
    const auto raw = GetParam().rawValue;
    if (GetParam().isChoiceIndex)
        setPlainValue ("mode", raw);
    else
        processor->apvts.getRawParameterValue ("mode")->store (raw);

    const auto expected = frameColours[static_cast<size_t> (GetParam().expectedFrame)];
    const auto image = snapshot();
    // Frame drawn into (835, 320, 100, 130) at this size.
    EXPECT_EQ (image.getPixelAt (885, 385), expected);
    EXPECT_EQ (image.getPixelAt (836, 321), expected);
    EXPECT_EQ (image.getPixelAt (934, 449), expected);
    EXPECT_NE (image.getPixelAt (935, 385), expected) << "the frame is 100 pixels wide";

    editor->setSize (640, 680); // frame drawn into (477, 183, 57, 74)
    EXPECT_LE (channelDistance (snapshot().getPixelAt (505, 220), expected), 2);
}

// Rounding halves to even: 0.5 gives frame 0 and 1.5 frame 2.
INSTANTIATE_TEST_SUITE_P (ModeValues, LeverFrameTest,
                          ::testing::Values (LeverCase{0.0f, 0, true}, LeverCase{1.0f, 1, true},
                                             LeverCase{2.0f, 2, true}, LeverCase{-1.0f, 0, false},
                                             LeverCase{-0.2f, 0, false}, LeverCase{3.0f, 2, false},
                                             LeverCase{7.5f, 2, false}, LeverCase{0.5f, 0, false},
                                             LeverCase{1.5f, 2, false}, LeverCase{1.2f, 1, false}));

TEST_F (SkinPaintingTest, KnobsAtTheMiddleValueDrawTheirPartOfTheSkinUnturned)
{
    const auto definition = makeDefinition();
    openAtFullSize (definition);
    const auto skinImage = decodedSkin();
    constexpr int radius = 61;

    for (size_t i = 0; i < definition.knobs.size(); ++i)
    {
        const auto& spec = definition.knobs[i];
        SCOPED_TRACE (spec.parameterId);
        ASSERT_FLOAT_EQ (plainValue (spec.parameterId), 0.5f);

        auto& sprite = knob (static_cast<int> (i));
        const auto drawn = sprite.createComponentSnapshot (sprite.getLocalBounds(), true, 1.0f);
        int worst = 0;
        for (int y = 0; y < 2 * radius; ++y)
            for (int x = 0; x < 2 * radius; ++x)
                if (juce::square (static_cast<float> (x) + 0.5f - static_cast<float> (radius)) +
                        juce::square (static_cast<float> (y) + 0.5f - static_cast<float> (radius)) <
                    juce::square (radius - 1.0f))
                    worst = std::max (worst, channelDistance (drawn.getPixelAt (x, y),
                                                              skinImage.getPixelAt (spec.x - radius + x,
                                                                                    spec.y - radius + y)));
        EXPECT_LE (worst, 1);
        EXPECT_EQ (drawn.getPixelAt (1, 1).getAlpha(), 0) << "corners outside the circle stay undrawn";
    }
}

struct KnobTurnCase
{
    float value;
    float pointerDegrees; // clockwise from 12 o'clock
    int editorWidth;
};

class KnobTurnTest : public SkinPaintingTest, public ::testing::WithParamInterface<KnobTurnCase>
{
};

TEST_P (KnobTurnTest, PointerTurnsWithTheValue)
{
    auto definition = makeDefinition();
    artwork.usePointerSkin (definition);
    openEditor (definition);
    const auto& turn = GetParam();
    editor->setSize (turn.editorWidth, juce::roundToInt (turn.editorWidth * 17.0 / 16.0));
    const auto scale = static_cast<float> (turn.editorWidth) / 1120.0f;

    for (const auto& spec : definition.knobs)
        setPlainValue (spec.parameterId, turn.value);
    const auto image = snapshot();

    const auto brightnessAt = [&] (const KnobSpec& spec, float degrees)
    {
        constexpr float sampleRadius = 32.0f;
        const auto radians = juce::degreesToRadians (degrees);
        const auto x = (static_cast<float> (spec.x - cropX) + sampleRadius * std::sin (radians)) * scale;
        const auto y = (static_cast<float> (spec.y - cropY) - sampleRadius * std::cos (radians)) * scale;
        return image.getPixelAt (static_cast<int> (std::floor (x)), static_cast<int> (std::floor (y)))
            .getBrightness();
    };

    for (const auto& spec : definition.knobs)
    {
        SCOPED_TRACE (spec.parameterId);
        EXPECT_GT (brightnessAt (spec, turn.pointerDegrees), 0.7f) << "pointer expected here";
        EXPECT_LT (brightnessAt (spec, turn.pointerDegrees + 30.0f), 0.3f);
        EXPECT_LT (brightnessAt (spec, turn.pointerDegrees - 30.0f), 0.3f);
        if (std::abs (turn.pointerDegrees) > 1.0f)
        {
            EXPECT_LT (brightnessAt (spec, -turn.pointerDegrees), 0.3f) << "turned the wrong way";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Values, KnobTurnTest,
                          ::testing::Values (KnobTurnCase{0.0f, -150.0f, 1120},
                                             KnobTurnCase{1.0f, 150.0f, 1120}, KnobTurnCase{0.5f, 0.0f, 1120},
                                             KnobTurnCase{0.25f, -75.0f, 1120},
                                             KnobTurnCase{0.75f, 75.0f, 1120},
                                             KnobTurnCase{0.0f, -150.0f, 640},
                                             KnobTurnCase{1.0f, 150.0f, 640}));
} // namespace

namespace
{
struct DisplayCase
{
    int width;
    float deviceScale; // device pixels per component pixel, as a scaled display paints
};

/** A full-window image in device pixels, painted through a context scaled as a display would. */
juce::Image paintScaled (int width, int height, float deviceScale,
                         const std::function<void (juce::Graphics&)>& painter)
{
    const auto device = juce::Rectangle<int> (width, height) * deviceScale;
    juce::Image image (juce::Image::ARGB, device.getWidth(), device.getHeight(), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (deviceScale));
    painter (g);
    return image;
}

int countDifferingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

// The skin keeps its resampled picture for the current size and display scale; what it paints must
// be exactly what resampling the skin afresh paints, at every size and scale and after either
// changes. Consecutive cases change the size, the scale or both.
TEST_F (SkinPaintingTest, KeptResampledSkinPaintsTheSamePixelsAsResamplingAfresh)
{
    openEditor();
    const auto definition = makeDefinition();
    const auto& crop = definition.skinCrop;
    const auto& lever = definition.modeSwitches[0];
    const auto strip = juce::ImageCache::getFromMemory (lever.imageData, lever.imageSize);

    // 1.499 after 1.5 keeps the device size (960 x 1020) and changes only the scale.
    const DisplayCase cases[] = {{640, 1.0f},  {1120, 1.0f}, {429, 1.0f}, {1280, 1.0f},  {640, 1.0f},
                                 {640, 2.0f},  {640, 1.25f}, {640, 1.5f}, {640, 1.499f}, {1120, 1.5f},
                                 {429, 1.25f}, {429, 1.5f},  {429, 2.0f}, {1280, 2.0f},  {1280, 1.25f},
                                 {777, 1.5f},  {777, 1.25f}, {640, 2.0f}, {640, 1.0f}};

    for (const auto& display : cases)
    {
        editor->setSize (display.width, juce::roundToInt (display.width * 17.0 / 16.0));
        const int w = skin().getWidth();
        const int h = skin().getHeight();

        const auto expected = paintScaled (
            w, h, display.deviceScale,
            [&] (juce::Graphics& g)
            {
                g.fillAll (juce::Colours::black);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImage (decodedSkin(), 0, 0, w, h, crop.getX(), crop.getY(), crop.getWidth(),
                             crop.getHeight());
                const auto frame = skin().getLeverFrameBounds (lever);
                g.drawImage (strip, frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(), 0, 0,
                             lever.frameArea.getWidth(), lever.frameArea.getHeight());
            });

        for (int paint = 0; paint < 2; ++paint)
        {
            const auto actual =
                paintScaled (w, h, display.deviceScale, [&] (juce::Graphics& g) { skin().paint (g); });
            EXPECT_EQ (countDifferingPixels (actual, expected), 0)
                << display.width << " wide at scale " << display.deviceScale << ", paint " << paint;
        }
    }
}
} // namespace
