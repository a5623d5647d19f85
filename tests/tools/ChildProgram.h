#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

/** A program the tests start, watch and stop: its own environment, its standard output on a
    pipe when asked for, and its CPU time from /proc. The destructor kills what is still running,
    so a failing test leaves no stray process behind. */
class ChildProgram
{
public:
    /** Starts the program; environment entries "NAME=value" add to or replace the inherited ones.
        Its standard output goes to a pipe when captured; its error output can be silenced. */
    ChildProgram (const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                  bool captureOutput = false, bool silenceErrors = false);
    ~ChildProgram();

    ChildProgram (const ChildProgram&) = delete;
    ChildProgram& operator= (const ChildProgram&) = delete;

    bool started() const noexcept { return processId > 0; }
    pid_t pid() const noexcept { return processId; }

    /** The exit status (128 + signal number for a signal), or nothing if it is still running then. */
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

    /** One line of the captured output without its newline, or nothing at end or timeout. */
    std::optional<std::string> readLine (std::chrono::milliseconds timeout);

    /** Everything the program still writes until it closes its output or the time runs out. */
    std::string readAll (std::chrono::milliseconds timeout);

    /** User and system CPU seconds the running program has used so far. */
    double cpuSeconds() const;

    /** Sends a signal, if the program still runs. */
    void signal (int signalNumber);

    /** Runs a program to its end; its exit status and captured output, or nothing on timeout. */
    static std::optional<std::pair<int, std::string>> run (const std::vector<std::string>& arguments,
                                                           const std::vector<std::string>& environment,
                                                           std::chrono::milliseconds timeout);

private:
    bool readMore (std::chrono::milliseconds timeout);

    pid_t processId = -1;
    int outputFd = -1;
    std::optional<int> exitStatus;
    std::string pending;
};
