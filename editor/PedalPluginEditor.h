#pragma once

#include "editor/PedalSkinComponent.h"
#include "processor/PedalPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window: one skin component covering it, at the skin crop's aspect ratio, sized from
    the definition's editor width. It keeps no state of its own, so every new window starts at the
    initial size. */
class PedalPluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit PedalPluginEditor (PedalPluginProcessor& pedal);
    ~PedalPluginEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;

private:
    void applySizeLimits (double aspect);
    void useSoftwareRendererUnderWine();

    PedalPluginProcessor& pedalProcessor;
    PedalSkinComponent skin;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalPluginEditor)
};
