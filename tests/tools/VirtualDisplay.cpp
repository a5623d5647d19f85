#include "VirtualDisplay.h"

#include <csignal>

namespace
{
constexpr std::chrono::seconds startTimeout{10};
constexpr std::chrono::seconds stopTimeout{5};
} // namespace

VirtualDisplay::VirtualDisplay (int width, int height)
{
    // -displayfd makes the server choose a free display and print its number once it accepts
    // connections, which both avoids clashes with other servers and tells when it is ready.
    // -noreset keeps what clients leave on the server, such as atoms, after they disconnect.
    const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
    server =
        std::make_unique<ChildProgram> (std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                                 screen, "-nolisten", "tcp", "-noreset"},
                                        std::vector<std::string>{}, true, true);

    if (!server->started())
        return;

    if (const auto number = server->readLine (startTimeout); number.has_value() && !number->empty())
        name = ":" + *number;
}

VirtualDisplay::~VirtualDisplay()
{
    server->signal (SIGTERM);
    server->waitForExit (stopTimeout);
}
