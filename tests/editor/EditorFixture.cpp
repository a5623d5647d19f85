#include "EditorFixture.h"

#include "MessageLoop.h"

#include <BinaryData.h>

namespace
{
constexpr int settleMilliseconds = 100;
} // namespace

void EditorFixture::TearDown()
{
    closeEditor();
    processor.reset();

    // Decoded pictures are cached under the address of their bytes; a later test may place
    // different bytes at the same address.
    juce::ImageCache::releaseUnusedImages();
}

void EditorFixture::openEditor (PedalDefinition definition)
{
    closeEditor();
    processor = std::make_unique<PedalPluginProcessor> (std::move (definition));

    auto* created = processor->createEditor();
    editor.reset (dynamic_cast<PedalPluginEditor*> (created));
    ASSERT_NE (editor, nullptr) << "createEditor made another kind of editor";
}

void EditorFixture::openAtFullSize (PedalDefinition definition)
{
    openEditor (std::move (definition));
    if (editor != nullptr)
        editor->setSize (fullWidth, fullHeight);
}

void EditorFixture::closeEditor()
{
    if (editor != nullptr && processor != nullptr)
        processor->editorBeingDeleted (editor.get());

    editor.reset();
}

void EditorFixture::showOnScreen()
{
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    MessageLoop::runFor (settleMilliseconds);
}

template <typename ChildType>
ChildType& EditorFixture::findChild (const juce::Component& parent, int index) const
{
    for (auto* child : parent.getChildren())
        if (auto* match = dynamic_cast<ChildType*> (child))
            if (index-- == 0)
                return *match;

    throw std::runtime_error ("no such child");
}

PedalSkinComponent& EditorFixture::skin() const
{
    return findChild<PedalSkinComponent> (*editor, 0);
}

KnobSprite& EditorFixture::knob (int index) const
{
    return findChild<KnobSprite> (skin(), index);
}

FootSwitchArea& EditorFixture::footSwitch() const
{
    return findChild<FootSwitchArea> (skin(), 0);
}

ModeSwitchArea& EditorFixture::modeSwitch() const
{
    return findChild<ModeSwitchArea> (skin(), 0);
}

juce::RangedAudioParameter& EditorFixture::parameter (const juce::String& id) const
{
    auto* found = processor->apvts.getParameter (id);
    if (found == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());

    return *found;
}

void EditorFixture::setPlainValue (const juce::String& id, float value) const
{
    auto& p = parameter (id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

float EditorFixture::plainValue (const juce::String& id) const
{
    return processor->apvts.getRawParameterValue (id)->load();
}

juce::Image EditorFixture::snapshot() const
{
    return skin().createComponentSnapshot (skin().getLocalBounds(), true, 1.0f);
}

int EditorFixture::channelDistance (juce::Colour a, juce::Colour b)
{
    const auto distance = [] (juce::uint8 x, juce::uint8 y) { return std::abs (static_cast<int> (x) - y); };
    return std::max ({distance (a.getRed(), b.getRed()), distance (a.getGreen(), b.getGreen()),
                      distance (a.getBlue(), b.getBlue()), distance (a.getAlpha(), b.getAlpha())});
}

juce::Image EditorFixture::decodedSkin()
{
    return juce::ImageCache::getFromMemory (BinaryData::skin_png, BinaryData::skin_pngSize);
}
