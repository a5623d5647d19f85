// The bare host's window on Windows: a plain Win32 window, its messages pumped on the test's
// thread, and mouse and keyboard input sent as the system's own (SendInput).

#include "EditorHostWindow.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
// The frame of an overlapped window around its client area.
constexpr int frameWidth = 16;
constexpr int frameHeight = 39;
// Time for the editor to handle the pointer's arrival before the button goes down.
constexpr DWORD settleAfterPointerMoveMs = 100;
constexpr DWORD pumpIntervalMs = 10;
constexpr DWORD settleAfterDestroyMs = 200;

// Runs this thread's message loop for about the given time; zero handles nothing. Windows delivers
// a window's messages on the thread that created it, so call this there.
void pumpMessagesFor (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;

    while (GetTickCount() < end)
    {
        MSG message;

        // The null window takes messages for any window of the thread, so the editor's own are
        // handled too.
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            // Makes character messages out of key messages, which the text sent by typeLine needs.
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        Sleep (pumpIntervalMs);
    }
}

INPUT keyboardInput (WORD virtualKey, WORD scanCode, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = scanCode;
    input.ki.dwFlags = flags;
    return input;
}
} // namespace

struct EditorHostWindow::Native
{
    HWND window = nullptr;
};

EditorHostWindow::EditorHostWindow (int width, int height) : native (std::make_unique<Native>())
{
    // STATIC is a class the system registers itself, so no window procedure is needed here. The
    // size is the outer one: a 400 by 300 client area asks for 416 by 339. On failure the handle
    // stays null, which isOpen reports.
    native->window = CreateWindowExW (0, L"STATIC", L"Halvane host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                      width + frameWidth, height + frameHeight, nullptr, nullptr,
                                      GetModuleHandleW (nullptr), nullptr);
}

EditorHostWindow::~EditorHostWindow()
{
    if (native->window == nullptr)
        return;
    DestroyWindow (native->window);
    pumpMessagesFor (settleAfterDestroyMs);
}

bool EditorHostWindow::isOpen() const
{
    return native->window != nullptr;
}

tresult EditorHostWindow::attach (IPlugView& view)
{
    const auto result = view.attached (native->window, kPlatformTypeHWND);
    // Keyboard input goes to the foreground window, so typeLine needs this one in front.
    SetForegroundWindow (native->window);
    return result;
}

void EditorHostWindow::runFor (std::chrono::milliseconds duration)
{
    pumpMessagesFor (static_cast<DWORD> (duration.count()));
}

void* EditorHostWindow::editorWindow() const
{
    // The host adds no child of its own, so the first child is the view's; null when there is
    // none.
    return GetWindow (native->window, GW_CHILD);
}

bool EditorHostWindow::holdsEditorWindowOfSize (int width, int height) const
{
    const auto editor = static_cast<HWND> (editorWindow());
    RECT area{};
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    return editor != nullptr && GetClientRect (editor, &area) && area.right == width && area.bottom == height;
}

void EditorHostWindow::clickAt (Point inEditor, Button button)
{
    const auto editor = static_cast<HWND> (editorWindow());
    // Leaves the method on failure, before any input is sent.
    ASSERT_NE (editor, nullptr) << "no editor window to click in";
    POINT point{inEditor.x, inEditor.y};
    ClientToScreen (editor, &point);
    SetCursorPos (point.x, point.y);
    pumpMessagesFor (settleAfterPointerMoveMs);
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = button == Button::left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    inputs[1].mi.dwFlags = button == Button::left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    // One call keeps other input from falling between press and release. Both are only queued: the
    // editor handles them once messages are pumped again, as by runFor.
    SendInput (2, inputs, sizeof (INPUT));
}

void EditorHostWindow::typeLine (const std::u16string& text)
{
    std::vector<INPUT> inputs;
    // Each UTF-16 unit goes as a press and a release, whatever the keyboard layout: "ab" makes
    // four inputs, and Return adds two.
    for (const auto character : text)
        for (const DWORD flags : {DWORD (KEYEVENTF_UNICODE), DWORD (KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)})
            inputs.push_back (keyboardInput (0, static_cast<WORD> (character), flags));
    for (const DWORD flags : {DWORD (0), DWORD (KEYEVENTF_KEYUP)})
        inputs.push_back (keyboardInput (VK_RETURN, 0, flags));
    SendInput (static_cast<UINT> (inputs.size()), inputs.data(), sizeof (INPUT));
}

tresult EditorHostWindow::detach (IPlugView& view, std::chrono::seconds limit)
{
    // The call runs here (the window's thread, where the framework wants it) while a watchdog
    // waits for it: a hung call fails the test and ends the process instead of hanging the test
    // command.
    const auto done = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog (
        [&]
        {
            if (WaitForSingleObject (done, static_cast<DWORD> (limit.count() * 1000)) != WAIT_OBJECT_0)
            {
                std::cout << "removing the editor did not return within " << limit.count() << " s\n";
                // TerminateProcess skips the normal shutdown, so the message must be flushed
                // before it.
                std::cout.flush();
                TerminateProcess (GetCurrentProcess(), 1);
            }
        });
    const auto result = view.removed();
    SetEvent (done);
    // The watchdog refers to this call's locals and waits on the event, so it must end before the
    // handle is closed.
    watchdog.join();
    CloseHandle (done);
    return result;
}
