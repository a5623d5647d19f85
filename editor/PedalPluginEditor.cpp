#include "editor/PedalPluginEditor.h"

namespace
{
constexpr double smallestWidthFactor = 0.67;
constexpr int largestWidthFactor = 2;

// Wine's ntdll exports its version; Windows' does not.
bool runsUnderWine()
{
#if JUCE_WINDOWS
    juce::DynamicLibrary ntdll ("ntdll.dll");
    return ntdll.getFunction ("wine_get_version") != nullptr;
#else
    return false;
#endif
}
} // namespace

PedalPluginEditor::PedalPluginEditor (PedalPluginProcessor& pedal)
    : juce::AudioProcessorEditor (pedal), pedalProcessor (pedal), skin (pedal.definition, pedal.apvts, {})
{
    addAndMakeVisible (skin);

    const auto& crop = pedalProcessor.definition.skinCrop;
    const auto aspect = static_cast<double> (crop.getWidth()) / static_cast<double> (crop.getHeight());
    constrainer.setFixedAspectRatio (aspect);
    applySizeLimits (aspect);
    setConstrainer (&constrainer);
    setResizable (true, true);

    const auto width = pedalProcessor.definition.editorWidth;
    setSize (width, juce::roundToInt (width / aspect));
}

PedalPluginEditor::~PedalPluginEditor() = default;

void PedalPluginEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    useSoftwareRendererUnderWine();
}

// Wine (8) shows nothing of the framework's Direct2D window output, which needs a composition
// swap chain Wine does not implement; the software renderer draws through GDI, which it does.
// Windows itself keeps Direct2D. Done once the window has its peer.
void PedalPluginEditor::useSoftwareRendererUnderWine()
{
    auto* peer = getPeer();
    if (peer == nullptr || !runsUnderWine())
        return;
    const auto software = peer->getAvailableRenderingEngines().indexOf ("Software Renderer");
    if (software >= 0 && peer->getCurrentRenderingEngine() != software)
        peer->setCurrentRenderingEngine (software);
}

void PedalPluginEditor::applySizeLimits (double aspect)
{
    const auto width = pedalProcessor.definition.editorWidth;
    const auto minimumWidth = juce::roundToInt (width * smallestWidthFactor);
    const auto maximumWidth = largestWidthFactor * width;

    constrainer.setSizeLimits (minimumWidth, juce::roundToInt (minimumWidth / aspect), maximumWidth,
                               juce::roundToInt (maximumWidth / aspect));
}

void PedalPluginEditor::resized()
{
    skin.setBounds (getLocalBounds());
}
