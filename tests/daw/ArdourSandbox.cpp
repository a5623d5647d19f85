#include "ArdourSandbox.h"

#include "ChildProgram.h"

namespace
{
const std::string linePrefix = "halvane: ";
constexpr std::chrono::seconds scannerTimeout{60};
constexpr juce::int64 millisecondsPerSecond = 1000;
constexpr int pollIntervalMs = 50;

// The engine Ardour's window starts by itself: the Dummy backend with the devices ardour7-lua's
// sessions record, at the tests' rate and block size.
const char* const windowConfiguration = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="Silence"
               output-device="Silence" sample-rate="48000" buffer-size="256" n-periods="2"
               input-latency="0" output-latency="0" lm-input="" lm-output="" active="1"
               use-buffered-io="0" midi-option="" lru="1"><MIDIDevices/></State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)xml";
const char* const windowInstantState = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<instant><no-memory-warning/></instant>
)xml";

std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return lines;
}
} // namespace

std::vector<std::string> ArdourRun::linesAfter (const std::string& word) const
{
    std::vector<std::string> rests;
    for (const auto& line : lines)
        if (line.rfind (word + " ", 0) == 0)
            rests.push_back (line.substr (word.size() + 1));
    return rests;
}

ArdourSandbox::ArdourSandbox()
{
    for (const auto* folder : {"home", "config", "cache", "vst3", "work"})
        if (!root.getChildFile (folder).createDirectory())
            return;

    ready = linkBundleAndPresets() && indexBundle();
}

ArdourSandbox::~ArdourSandbox()
{
    // The link to the bundle is removed, not followed.
    root.deleteRecursively (false);
}

std::vector<std::string> ArdourSandbox::environment() const
{
    const auto path = [this] (const char* name)
    { return root.getChildFile (name).getFullPathName().toStdString(); };
    return {"HOME=" + path ("home"), "XDG_CONFIG_HOME=" + path ("config"), "XDG_CACHE_HOME=" + path ("cache"),
            "VST3_PATH=" + path ("vst3"), std::string ("HALVANE_ARDOUR_SCRIPTS=") + HALVANE_ARDOUR_SCRIPTS};
}

bool ArdourSandbox::linkBundleAndPresets() const
{
    const juce::File bundle (HALVANE_VST3_BUNDLE_DIR);
    if (!bundle.createSymbolicLink (root.getChildFile ("vst3/Halvane.vst3"), false))
        return false;

    // Ardour lists a VST3 plug-in's presets from the user's folder for its vendor and name.
    const auto presets = root.getChildFile ("home/.vst3/presets/Corvessa/Halvane");
    return presets.createDirectory() && juce::File (HALVANE_PRESET_FOLDER).copyDirectoryTo (presets);
}

void ArdourSandbox::waitForTheModulesSecondToPass()
{
    // The index keeps its time in whole seconds and Ardour takes it as stale when the module is
    // newer, so an index written in the second the module was linked would hide it.
    const auto module =
        juce::File (HALVANE_VST3_BUNDLE_DIR).getChildFile ("Contents/x86_64-linux/Halvane.so");
    const auto modified = module.getLastModificationTime().toMilliseconds() / millisecondsPerSecond;
    while (juce::Time::currentTimeMillis() / millisecondsPerSecond <= modified)
        juce::Thread::sleep (pollIntervalMs);
}

bool ArdourSandbox::indexBundle() const
{
    // Ardour lists only what its scanner has indexed; this is what its plug-in manager runs when it
    // discovers a new bundle.
    waitForTheModulesSecondToPass();
    auto scanEnvironment = environment();
    scanEnvironment.push_back ("LD_LIBRARY_PATH=" + std::string (HALVANE_ARDOUR_LIBRARY_DIR));
    const auto bundle = root.getChildFile ("vst3/Halvane.vst3").getFullPathName().toStdString();
    const auto result =
        ChildProgram::run ({HALVANE_ARDOUR_VST3_SCANNER, "--quiet", bundle}, scanEnvironment, scannerTimeout);
    return result.has_value() && result->first == 0;
}

bool ArdourSandbox::prepareForTheWindow() const
{
    // Ardour 7 shows its first-run wizard until this marker exists in its configuration folder.
    const auto folder = root.getChildFile ("config/ardour7");
    return folder.createDirectory() && folder.getChildFile (".a7").replaceWithText ("") &&
           folder.getChildFile ("config").replaceWithText (windowConfiguration) &&
           folder.getChildFile ("instant.xml").replaceWithText (windowInstantState);
}

std::unique_ptr<ChildProgram> ArdourSandbox::startWithWindow (const juce::File& sessionFile,
                                                              const std::string& displayEntry) const
{
    auto windowEnvironment = environment();
    windowEnvironment.push_back (displayEntry);
    const auto log = root.getChildFile ("ardour-window.log").getFullPathName().toStdString();
    // The shell hands over to Ardour (exec), so the program the test watches is Ardour itself.
    const auto command = "exec '" + std::string (HALVANE_ARDOUR_WINDOW) +
                         "' --no-splash --no-announcements '" + sessionFile.getFullPathName().toStdString() +
                         "' > '" + log + "' 2>&1";
    return std::make_unique<ChildProgram> (std::vector<std::string>{"/bin/sh", "-c", command},
                                           windowEnvironment);
}

ArdourRun ArdourSandbox::runScript (const std::string& script, const std::vector<std::string>& arguments,
                                    std::chrono::seconds timeout) const
{
    std::vector<std::string> command{HALVANE_ARDOUR_LUA, std::string (HALVANE_ARDOUR_SCRIPTS) + "/" + script};
    command.insert (command.end(), arguments.begin(), arguments.end());

    ArdourRun run;
    ChildProgram ardour (command, environment(), true, true);
    if (!ardour.started())
        return run;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    run.output = ardour.readAll (timeout);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
    run.exitStatus = ardour.waitForExit (std::max (left, std::chrono::milliseconds (0)));
    if (!run.exitStatus.has_value())
        run.output += ardour.readAll (std::chrono::milliseconds (0));

    for (const auto& line : splitLines (run.output))
        if (line.rfind (linePrefix, 0) == 0)
            run.lines.push_back (line.substr (linePrefix.size()));

    return run;
}
