// JUCE's core and audio-basics modules are compiled into this library through its link to
// juce::juce_audio_basics; this file only gives the archive a source of its own.
namespace halvane
{
int engineRuntimeAnchor = 0;
}
