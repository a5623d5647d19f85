#include "EditorFixture.h"

namespace
{
struct SizeCase
{
    int width;
    int height;
};

class WindowGeometryTest : public EditorFixture
{
protected:
    void expectSkinCoversEditor() const { EXPECT_EQ (skin().getBounds(), editor->getLocalBounds()); }
};

TEST_F (WindowGeometryTest, OpensAtEditorWidthWithTheCropsAspect)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 680);
    EXPECT_TRUE (editor->isResizable());
    expectSkinCoversEditor();
}

TEST_F (WindowGeometryTest, SizeLimitsFollowFromTheEditorWidth)
{
    struct Case
    {
        int editorWidth;
        SizeCase initial, minimum, maximum;
    };

    // With the 1120 x 1190 crop: height = width x 17 / 16, the minimum from the rounded
    // minimum width (429 x 17 / 16 = 455.8), and the record's own default width of 453.
    const Case cases[] = {
        {640, {640, 680}, {429, 456}, {1280, 1360}},
        {453, {453, 481}, {304, 323}, {906, 963}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.editorWidth);
        auto definition = makeDefinition();
        definition.editorWidth = c.editorWidth;
        openEditor (definition);

        auto* constrainer = editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (editor->getWidth(), c.initial.width);
        EXPECT_EQ (editor->getHeight(), c.initial.height);
        EXPECT_EQ (constrainer->getMinimumWidth(), c.minimum.width);
        EXPECT_EQ (constrainer->getMinimumHeight(), c.minimum.height);
        EXPECT_EQ (constrainer->getMaximumWidth(), c.maximum.width);
        EXPECT_EQ (constrainer->getMaximumHeight(), c.maximum.height);
        EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 16.0 / 17.0);
    }
}

TEST_F (WindowGeometryTest, ResizesStayWithinLimitsAtTheAspectRatio)
{
    openEditor();

    const SizeCase requests[] = {{100, 100},   {3000, 3000}, {700, 500},   {500, 700},
                                 {1280, 1360}, {429, 456},   {1000, 1000}, {800, 1200},
                                 {1300, 1300}, {430, 2000},  {1120, 1190}, {641, 681}};

    for (const auto& request : requests)
    {
        SCOPED_TRACE (juce::String (request.width) + " x " + juce::String (request.height));
        editor->setBoundsConstrained ({0, 0, request.width, request.height});

        const auto width = editor->getWidth();
        const auto height = editor->getHeight();
        EXPECT_GE (width, 429);
        EXPECT_LE (width, 1280);
        EXPECT_GE (height, 456);
        EXPECT_LE (height, 1360);
        EXPECT_NEAR (height, width * 17.0 / 16.0, 1.0);
        expectSkinCoversEditor();
    }
}

TEST_F (WindowGeometryTest, ANewEditorStartsAtTheInitialSizeWhateverTheLastOneHad)
{
    openEditor();
    editor->setBoundsConstrained ({0, 0, 1200, 1275});
    ASSERT_EQ (editor->getWidth(), 1200);
    closeEditor();

    editor.reset (dynamic_cast<PedalPluginEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 680);
    expectSkinCoversEditor();
}
} // namespace
