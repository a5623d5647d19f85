#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

/** What one ardour7-lua run left behind: its exit status (nothing when it had to be stopped) and
    the lines its script said, without their "halvane: " prefix. */
struct ArdourRun
{
    std::optional<int> exitStatus;
    std::vector<std::string> lines;
    std::string output;

    bool finished() const { return exitStatus.has_value() && *exitStatus == 0; }

    /** The rest of every line that starts with the word, in order. */
    std::vector<std::string> linesAfter (const std::string& word) const;
};

/** Ardour 7 as a new user meets it, kept apart from the machine's own: a temporary folder holds
    its home, configuration and cache folders and a VST3 folder with a link to the built bundle, the
    factory presets lie where Ardour looks for a user's VST3 presets, and Ardour's own scanner has
    indexed the bundle. Everything is removed again with the sandbox. */
class ArdourSandbox
{
public:
    ArdourSandbox();
    ~ArdourSandbox();

    ArdourSandbox (const ArdourSandbox&) = delete;
    ArdourSandbox& operator= (const ArdourSandbox&) = delete;

    /** False when a folder, the link or the scanner's index could not be made. */
    bool isReady() const { return ready; }

    /** Runs one of the tests' Lua scripts in ardour7-lua; a run that outlasts the timeout is
        stopped and reports no exit status. */
    ArdourRun runScript (const std::string& script, const std::vector<std::string>& arguments,
                         std::chrono::seconds timeout) const;

    /** A folder for sessions and files, inside the sandbox. */
    juce::File workFolder() const { return root.getChildFile ("work"); }

private:
    std::vector<std::string> environment() const;
    bool linkBundleAndPresets() const;
    bool indexBundle() const;
    static void waitForTheModulesSecondToPass();

    juce::File root{juce::File::createTempFile ("halvane-ardour")};
    bool ready = false;
};
