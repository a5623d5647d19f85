#pragma once

/** Runs the message thread's queue from a test, which owns the message thread. */
class MessageLoop
{
public:
    /** Dispatches every message, timer and paint that comes due within the time given. */
    static void runFor (int milliseconds);

    /** Dispatches until the condition holds or the time is up; returns the condition. */
    template <typename Condition>
    static bool runUntil (Condition condition, int timeoutMilliseconds);

private:
    static double nowMilliseconds();
    static void dispatchPending();
};

template <typename Condition>
bool MessageLoop::runUntil (Condition condition, int timeoutMilliseconds)
{
    const auto end = nowMilliseconds() + timeoutMilliseconds;

    while (!condition())
    {
        if (nowMilliseconds() >= end)
            return condition();

        dispatchPending();
    }

    return true;
}
