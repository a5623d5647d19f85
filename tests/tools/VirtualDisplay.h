#pragma once

#include "ChildProgram.h"

#include <memory>
#include <string>

/** A private X server (Xvfb) on a display number it picks itself, for as long as the object lives. */
class VirtualDisplay
{
public:
    VirtualDisplay (int width = 1280, int height = 1024);
    ~VirtualDisplay();

    bool isRunning() const noexcept { return !name.empty(); }

    /** The DISPLAY value of the server, e.g. ":5". */
    const std::string& displayName() const noexcept { return name; }

    /** "DISPLAY=:5", for the environment of a program that should draw there. */
    std::string environmentEntry() const { return "DISPLAY=" + name; }

private:
    std::unique_ptr<ChildProgram> server;
    std::string name;
};
