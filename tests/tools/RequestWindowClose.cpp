// Asks a window on an X display to close, as a window manager's close button would, for the
// scripts that drive programs on a private X server (the Windows app under Wine among them).
//   request_window_close WINDOW_ID     (display from DISPLAY)
#include "XWindowRequests.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const char* displayName = std::getenv ("DISPLAY");
    if (argc != 2 || displayName == nullptr)
    {
        std::fprintf (stderr, "usage: DISPLAY=:N request_window_close WINDOW_ID\n");
        return 2;
    }
    const unsigned long window = std::strtoul (argv[1], nullptr, 0);
    if (!XWindowRequests::requestClose (displayName, window))
    {
        std::fprintf (stderr, "could not send the close request to window %s on %s\n", argv[1], displayName);
        return 1;
    }
    return 0;
}
