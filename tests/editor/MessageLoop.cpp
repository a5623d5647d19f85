#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace juce::detail
{
// Defined by JUCE's Linux message queue; JUCE's own plug-in wrapper declares it the same way.
// The public dispatch loop with a time limit is compiled out without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

double MessageLoop::nowMilliseconds()
{
    return juce::Time::getMillisecondCounterHiRes();
}

void MessageLoop::dispatchPending()
{
    if (!juce::detail::dispatchNextMessageOnSystemQueue (true))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void MessageLoop::runFor (int milliseconds)
{
    runUntil ([] { return false; }, milliseconds);
}
