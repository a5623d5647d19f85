#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

[[noreturn]] void becomeServer (int displayNumberPipe)
{
    // The server goes with the test program, however that ends.
    prctl (PR_SET_PDEATHSIG, SIGTERM);

    // Its chatter would mix with the test report, and an inherited output pipe would keep whoever
    // reads the report waiting for the server.
    const auto quiet = open ("/dev/null", O_WRONLY);
    dup2 (quiet, STDOUT_FILENO);
    dup2 (quiet, STDERR_FILENO);

    const auto pipeNumber = std::to_string (displayNumberPipe);
    execlp ("Xvfb", "Xvfb", "-displayfd", pipeNumber.c_str(), "-screen", "0", "1600x1400x24", "-nolisten",
            "tcp", static_cast<char*> (nullptr));
    _exit (127);
}
} // namespace

VirtualDisplay::VirtualDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0')
        start();
}

void VirtualDisplay::tolerateXErrors()
{
    XSetErrorHandler (ignoreXError);
}

VirtualDisplay::~VirtualDisplay()
{
    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }
}

void VirtualDisplay::start()
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return;

    server = fork();
    if (server == 0)
    {
        close (pipeEnds[0]);
        becomeServer (pipeEnds[1]);
    }

    close (pipeEnds[1]);
    if (server < 0)
    {
        close (pipeEnds[0]);
        return;
    }

    // The server writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (read (pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (pipeEnds[0]);

    if (!number.empty())
        setenv ("DISPLAY", (":" + number).c_str(), 1);
}
