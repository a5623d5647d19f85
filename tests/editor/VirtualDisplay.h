#pragma once

#include <sys/types.h>

/** Starts a private Xvfb server for the life of the object when no X display is set, and points
    DISPLAY at it. The server picks a free display number itself (-displayfd), so any number of
    test programs can run side by side. */
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();

    /** JUCE leaves X errors to the host when it runs as a plug-in, and a bare X server without a
        window manager lacks some atoms that JUCE sets on new windows. The tests act as the host
        and, like hosts, carry on instead of letting Xlib end the program. */
    static void tolerateXErrors();

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

private:
    void start();

    pid_t server = -1;
};
