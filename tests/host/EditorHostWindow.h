#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <memory>
#include <string>

/** A bare host's own top-level window for the plug-in's editor view, on the system the test runs
    on: the window the view is attached to, the event loop the host runs while it waits, and the
    mouse and keyboard as the system delivers them. On Windows the window is a plain Win32 window
    and the loop pumps its messages; on Linux it is an X11 window on the display DISPLAY names,
    and the loop is the run loop the host's plug-in frame offers the view (the framework's file
    descriptors and timers served from this thread). */
class EditorHostWindow
{
public:
    struct Point
    {
        int x, y;
    };

    enum class Button
    {
        left,
        right
    };

    /** A window with a client area of that size; isOpen() tells whether it could be made. */
    EditorHostWindow (int width, int height);
    ~EditorHostWindow();

    EditorHostWindow (const EditorHostWindow&) = delete;
    EditorHostWindow& operator= (const EditorHostWindow&) = delete;

    bool isOpen() const;

    /** Gives the view the host's frame and attaches it to the window. */
    Steinberg::tresult attach (Steinberg::IPlugView& view);

    /** Runs the host's event loop for that long. */
    void runFor (std::chrono::milliseconds duration);

    /** Whether the framework's window sits in the host's, at the size given. */
    bool holdsEditorWindowOfSize (int width, int height) const;

    /** Moves the pointer over a point of the editor's window, then presses and releases the
        button there, and runs the loop a moment so that the editor takes the click. */
    void clickAt (Point inEditor, Button button);

    /** Types the text and Return as a keyboard does, into whatever holds the keyboard focus. */
    void typeLine (const std::u16string& text);

    /** Removes the view from the window, failing the test and ending the program when the call
        does not return within the time given. */
    Steinberg::tresult detach (Steinberg::IPlugView& view, std::chrono::seconds limit);

    /** The editor's own window (HWND on Windows, X11 Window id on Linux), or null before attach. */
    void* editorWindow() const;

private:
    struct Native;
    std::unique_ptr<Native> native;
};
