/*
 * Each request opens its own connection to the named display and closes it before returning, so
 * calls share no state; false means that the display did not open or that the request itself
 * failed.
 */
#include "XWindowRequests.h"

#include <X11/Xlib.h>

bool XWindowRequests::announceWindowManagerProtocols (const std::string& displayName)
{
    Display* display = XOpenDisplay (displayName.c_str());
    if (display == nullptr)
        return false;

    bool created = true;
    // Passing False makes the server create a missing atom instead of answering None.
    for (const char* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"})
        created = created && XInternAtom (display, name, False) != None;

    XCloseDisplay (display);
    return created;
}

bool XWindowRequests::requestClose (const std::string& displayName, unsigned long window)
{
    Display* display = XOpenDisplay (displayName.c_str());
    if (display == nullptr)
        return false;

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;

    // With an empty event mask the event goes to the client that created the window.
    const bool sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
    XFlush (display);
    XCloseDisplay (display);
    return sent;
}
