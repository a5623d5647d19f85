#include "FileRenderer.h"
#include "InterruptCleanup.h"
#include "ProgressBar.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
int render (const RenderOptions& options)
{
    FileRenderer renderer (options, std::cerr);
    ProgressBar bar (std::cerr);
    const bool stderrIsTerminal = isatty (STDERR_FILENO) == 1;

    if (auto result = renderer.run (stderrIsTerminal ? &bar : nullptr); result.failed())
        juce::ConsoleApplication::fail ("halvane-render: " + result.getErrorMessage());

    return 0;
}

int parseAndRender (const juce::StringArray& arguments)
{
    RenderOptions options;

    if (auto result = RenderOptions::parse (arguments, options); result.failed())
        juce::ConsoleApplication::fail ("halvane-render: " + result.getErrorMessage(), 2);

    if (options.helpRequested)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    return render (options);
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter state runs timers, which need a message manager.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    InterruptCleanup::install();

    const juce::StringArray arguments (argv + 1, argc - 1);
    return juce::ConsoleApplication::invokeCatchingFailures ([&] { return parseAndRender (arguments); });
}
