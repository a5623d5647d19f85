#include "InterruptCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <cwchar>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace
{
// Read by the handler, which may run between any two instructions of the main thread: the path is
// written only while the flag is clear, with fences so that the compiler keeps that order.
constexpr size_t pathCapacity = 4096;
volatile std::sig_atomic_t guarding = 0;

void setGuarding (bool on)
{
    std::atomic_signal_fence (std::memory_order_seq_cst);
    guarding = on ? 1 : 0;
    std::atomic_signal_fence (std::memory_order_seq_cst);
}

#if JUCE_WINDOWS
wchar_t guardedPath[pathCapacity]{};
std::atomic<bool> stopAsked{false};
std::atomic<bool> stopFinished{false};

// The status a console program ends with when Ctrl-C or a closing console ends it.
constexpr UINT interruptedStatus = 0xC000013A;
// A closing console ends the process about five seconds after the event; the writer must close
// the file well within that before it can be removed.
constexpr DWORD writerCloseWaitMs = 3000;
constexpr DWORD pollMs = 10;

BOOL WINAPI onConsoleEvent (DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;

    stopAsked = true;
    for (DWORD waited = 0; waited < writerCloseWaitMs && !stopFinished; waited += pollMs)
        Sleep (pollMs);

    if (guarding != 0)
        DeleteFileW (guardedPath);
    ExitProcess (interruptedStatus);
}
#else
char guardedPath[pathCapacity]{};

void onSignal (int signalNumber)
{
    if (guarding != 0)
        unlink (guardedPath);

    // With the default action back, the signal raised again ends the program as it would have
    // (status 128 + signal in a shell) once this handler returns.
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
#endif
} // namespace

void InterruptCleanup::install()
{
#if JUCE_WINDOWS
    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
#else
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset (&action.sa_mask, signalNumber);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        // A signal ignored on arrival (nohup, a shell's background job) stays ignored.
        struct sigaction inherited
        {
        };
        if (sigaction (signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
            sigaction (signalNumber, &action, nullptr);
    }
#endif
}

void InterruptCleanup::guard (const juce::File& temporary)
{
    setGuarding (false);
    const auto path = temporary.getFullPathName();
#if JUCE_WINDOWS
    const auto* text = path.toWideCharPointer();
    const auto length = std::wcslen (text);
#else
    const auto* text = path.toRawUTF8();
    const auto length = std::strlen (text);
#endif
    if (length >= pathCapacity)
        return; // too long to keep: the run goes on unguarded rather than refuse a valid path

    std::memcpy (guardedPath, text, (length + 1) * sizeof (guardedPath[0]));
    setGuarding (true);
}

void InterruptCleanup::release()
{
    setGuarding (false);
}

bool InterruptCleanup::stopRequested()
{
#if JUCE_WINDOWS
    return stopAsked;
#else
    return false;
#endif
}

void InterruptCleanup::finishStop()
{
#if JUCE_WINDOWS
    stopFinished = true;
    // The handler's thread removes the file if it is still there and ends the process.
    for (;;)
        Sleep (INFINITE);
#else
    std::abort(); // never reached: on POSIX the handler ends the program itself
#endif
}
