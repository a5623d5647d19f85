#pragma once

#include <string>

/** Requests a desktop's window manager would make, sent straight to an X window. */
class XWindowRequests
{
public:
    /** Asks the window to close, as a title bar's close button would (WM_DELETE_WINDOW). */
    static bool requestClose (const std::string& displayName, unsigned long window);
};
