#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Sends mouse events to a window through its peer, as the window system would: hit testing,
    mouse capture during a drag, click counting and modifiers all run as in use. Positions are in
    the window's own pixels. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& window);

    void press (juce::Point<int> position, juce::ModifierKeys extraModifiers = {});
    void dragTo (juce::Point<int> position);
    void release (juce::Point<int> position);

    void click (juce::Point<int> position, juce::ModifierKeys extraModifiers = {});
    void doubleClick (juce::Point<int> position);
    /** Moves the mouse with the buttons as they are held. */
    void moveTo (juce::Point<int> position);
    /** A press and release of the right button: the pop-up click on Linux and Windows. */
    void rightClick (juce::Point<int> position);

    /** Moves the clock on, so that the next click is not counted with the previous one. */
    void pause();

private:
    void send (juce::Point<int> position, juce::ModifierKeys modifiers);

    juce::ComponentPeer& peer;
    juce::int64 time;
    juce::ModifierKeys held;
};
