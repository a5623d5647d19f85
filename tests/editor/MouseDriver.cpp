#include "MouseDriver.h"

namespace
{
constexpr juce::int64 stepMilliseconds = 20;
constexpr juce::int64 pauseMilliseconds = 2000;

juce::ComponentPeer& peerOf (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        throw std::runtime_error ("the window is not on the screen");

    return *peer;
}
} // namespace

MouseDriver::MouseDriver (juce::Component& window)
    : peer (peerOf (window)), time (juce::Time::currentTimeMillis())
{
}

void MouseDriver::send (juce::Point<int> position, juce::ModifierKeys modifiers)
{
    // Keys held come from the keyboard state, which the window system keeps up to date.
    juce::ModifierKeys::currentModifiers = modifiers;
    time += stepMilliseconds;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), modifiers,
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, time);
}

void MouseDriver::press (juce::Point<int> position, juce::ModifierKeys extraModifiers)
{
    held = extraModifiers;
    send (position, held);
    send (position, held.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void MouseDriver::dragTo (juce::Point<int> position)
{
    send (position, held.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void MouseDriver::release (juce::Point<int> position)
{
    send (position, held);
    held = {};
}

void MouseDriver::click (juce::Point<int> position, juce::ModifierKeys extraModifiers)
{
    press (position, extraModifiers);
    release (position);
}

void MouseDriver::moveTo (juce::Point<int> position)
{
    send (position, held);
}

void MouseDriver::rightClick (juce::Point<int> position)
{
    send (position, {});
    send (position, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    send (position, {});
}

void MouseDriver::doubleClick (juce::Point<int> position)
{
    click (position);
    click (position);
}

void MouseDriver::pause()
{
    time += pauseMilliseconds;
}
