#pragma once

#include <string>

/** Requests a desktop's window manager would make, sent straight to an X window. */
class XWindowRequests
{
public:
    /** Creates the atoms of the window manager protocols on a bare server, as the window manager
        of a desktop would; programs that look them up without creating them (JUCE does) only
        take close requests on a server that has them. The server must not reset (Xvfb -noreset). */
    static bool announceWindowManagerProtocols (const std::string& displayName);

    /** Asks the window to close, as a title bar's close button would (WM_DELETE_WINDOW). */
    static bool requestClose (const std::string& displayName, unsigned long window);
};
