#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChildProgram;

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

    /** Readies the sandbox for Ardour's own window: the first-run wizard taken as done, the Dummy
        backend shown and started without the audio set-up dialog (as ardour7-lua runs it, with
        its devices, so that a session made there opens without a warning), and the memory-lock
        warning off. False when a file cannot be written. */
    bool prepareForTheWindow() const;

    /** Starts Ardour with its window on the given display ("DISPLAY=:5") with a saved session,
        its output going to a log file in the sandbox. */
    std::unique_ptr<ChildProgram> startWithWindow (const juce::File& sessionFile,
                                                   const std::string& displayEntry) const;

    /** What the last Ardour started with its window wrote, for a failure to show. */
    juce::String windowLog() const { return root.getChildFile ("ardour-window.log").loadFileAsString(); }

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
