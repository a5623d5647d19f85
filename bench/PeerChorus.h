#pragma once

#include <memory>
#include <string>

/** Calf's Multi Chorus, the open chorus Halvane is measured against, hosted as an LV2 plug-in
    through lilv. Audio is connected block by block and run separately, so that a timer can
    take in the plug-in's own work and nothing of the hosting around it. */
class PeerChorus
{
public:
    static constexpr const char* pluginUri = "http://calf.sourceforge.net/plugins/MultiChorus";

    /** Loads and instantiates the plug-in; throws std::runtime_error when it is not installed. */
    PeerChorus (double sampleRate, int maxBlockFrames);
    ~PeerChorus();

    /** Sets an input control port by its symbol; throws std::runtime_error for an unknown one. */
    void setControl (const std::string& symbol, float value);

    void activate();
    void deactivate();

    void connectAudio (const float* inLeft, const float* inRight, float* outLeft, float* outRight);

    /** Processes the connected audio. */
    void run (int frames);

private:
    struct Host;
    std::unique_ptr<Host> host;
};
