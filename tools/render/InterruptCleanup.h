#pragma once

#include <juce_core/juce_core.h>

/** Keeps an interrupted render from leaving its temporary file behind. SIGINT, SIGTERM and SIGHUP
    (on Windows the console's Ctrl-C, Ctrl-Break and close events) remove the file being written
    and end the program with the status the event gives when nothing handles it, so an existing
    output stays as it was and a caller sees the usual status for the signal. */
class InterruptCleanup
{
public:
    /** Installs the handlers; once, before the first file is guarded. */
    static void install();

    /** The file to remove if the run is interrupted; call before the file is created. */
    static void guard (const juce::File& temporary);

    /** The file is gone or has become the output: an interruption leaves it alone. */
    static void release();

    /** Whether the run was asked to stop and is waiting for the writer to close its file: only on
        Windows, where an open file cannot be removed; the render loop then stops early. */
    static bool stopRequested();

    /** Ends the program as the interruption asked, once the temporary file is removed. */
    [[noreturn]] static void finishStop();
};
