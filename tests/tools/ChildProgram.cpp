#include "ChildProgram.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

std::vector<std::string> mergedEnvironment (const std::vector<std::string>& overrides)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = text.substr (0, text.find ('=') + 1);
        bool replaced = false;
        for (const auto& o : overrides)
            replaced = replaced || o.compare (0, name.size(), name) == 0;
        if (!replaced)
            result.push_back (text);
    }
    result.insert (result.end(), overrides.begin(), overrides.end());
    return result;
}

std::vector<char*> pointersTo (std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back (text.data());
    pointers.push_back (nullptr);
    return pointers;
}

int decodeStatus (int status)
{
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
} // namespace

ChildProgram::ChildProgram (const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, bool captureOutput,
                            bool silenceErrors)
{
    auto argumentTexts = arguments;
    auto environmentTexts = mergedEnvironment (environment);
    auto argv = pointersTo (argumentTexts);
    auto envp = pointersTo (environmentTexts);

    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    if (captureOutput && pipe (pipeFds) == 0)
    {
        posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose (&actions, pipeFds[1]);
    }

    if (silenceErrors)
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    if (posix_spawnp (&processId, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        processId = -1;

    posix_spawn_file_actions_destroy (&actions);

    if (pipeFds[1] >= 0)
        close (pipeFds[1]);
    outputFd = pipeFds[0];
}

ChildProgram::~ChildProgram()
{
    if (started() && !exitStatus.has_value())
    {
        kill (processId, SIGKILL);
        waitpid (processId, nullptr, 0);
    }
    if (outputFd >= 0)
        close (outputFd);
}

std::optional<int> ChildProgram::waitForExit (std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;

    while (started() && !exitStatus.has_value())
    {
        int status = 0;
        if (waitpid (processId, &status, WNOHANG) == processId)
            exitStatus = decodeStatus (status);
        else if (Clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return exitStatus;
}

bool ChildProgram::readMore (std::chrono::milliseconds timeout)
{
    if (outputFd < 0)
        return false;

    pollfd watched{outputFd, POLLIN, 0};
    if (poll (&watched, 1, static_cast<int> (timeout.count())) <= 0)
        return false;

    char chunk[4096];
    const auto count = read (outputFd, chunk, sizeof (chunk));
    if (count <= 0)
        return false;

    pending.append (chunk, static_cast<size_t> (count));
    return true;
}

std::optional<std::string> ChildProgram::readLine (std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;

    while (pending.find ('\n') == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
        if (left.count() <= 0 || !readMore (left))
            return std::nullopt;
    }

    const auto end = pending.find ('\n');
    auto line = pending.substr (0, end);
    pending.erase (0, end + 1);
    return line;
}

std::string ChildProgram::readAll (std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;

    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
        if (left.count() <= 0 || !readMore (left))
            break;
    }

    return std::exchange (pending, {});
}

double ChildProgram::cpuSeconds() const
{
    std::ifstream stat ("/proc/" + std::to_string (processId) + "/stat");
    std::string text;
    std::getline (stat, text);

    // Fields after the command name, which is in parentheses and may hold spaces: utime and stime
    // are the 12th and 13th of them.
    std::istringstream fields (text.substr (text.rfind (')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int index = 0; index < 13 && fields >> field; ++index)
        if (index >= 11)
            ticks += std::stod (field);

    return ticks / static_cast<double> (sysconf (_SC_CLK_TCK));
}

void ChildProgram::signal (int signalNumber)
{
    if (started() && !exitStatus.has_value())
        kill (processId, signalNumber);
}

std::optional<std::pair<int, std::string>> ChildProgram::run (const std::vector<std::string>& arguments,
                                                              const std::vector<std::string>& environment,
                                                              std::chrono::milliseconds timeout)
{
    ChildProgram program (arguments, environment, true);
    if (!program.started())
        return std::nullopt;

    auto output = program.readAll (timeout);
    const auto status = program.waitForExit (timeout);
    if (!status.has_value())
        return std::nullopt;

    return std::make_pair (*status, output);
}
