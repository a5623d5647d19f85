// Opens the plug-in's editor the way a host does: the controller's "editor" view is attached to
// the host's own window (a Win32 window under Wine, an X11 window on a private X server on Linux)
// and the host's event loop runs while the test waits. On Windows the view is left to paint for a
// moment and photographed into a bitmap file (which the test command compares with the Linux
// window's picture); a knob is moved through the controller and the picture must follow; then the
// view is removed and released and the module unloaded. On both systems the pedal's own preset
// menu, opened with the mouse as a user opens it, sets the component state to a factory preset
// file's, and its "Save Preset..." writes the user's preset file with the component's state.

#include "BundleInstance.h"
#include "EditorHostWindow.h"
#include "NativePath.h"
#include "PluginModule.h"
#include "VstPresetFile.h"

#include "pluginterfaces/gui/iplugview.h"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else
#include "support/VirtualDisplay.h"

#include <stdlib.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace std::chrono_literals;

namespace
{
constexpr int editorWidth = 640;
constexpr int editorHeight = 680;
constexpr auto firstPaintTime = 1500ms;
constexpr auto menuTime = 600ms;
constexpr auto removalLimit = std::chrono::seconds (20);

std::vector<char> componentStateOfBytes (const std::vector<char>& bytes)
{
    std::string whyNot;
    const auto preset = VstPresetFile::fromBytes (bytes, whyNot);
    return preset.has_value() ? preset->componentState : std::vector<char>();
}

std::vector<char> componentStateOfFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return componentStateOfBytes (
        std::vector<char> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>()));
}

#ifdef _WIN32
struct Photograph
{
    int colours = 0;                   // distinct colours, at 5 bits a channel
    bool written = false;              // the file on disk holds as many bytes as its header says
    std::vector<unsigned char> pixels; // BGR rows, bottom up, padded to four bytes
};

// Writes the window's client area as a 24-bit BMP.
Photograph photographWindow (HWND window, const std::string& path)
{
    RECT client{};
    GetClientRect (window, &client);
    const int width = client.right;
    const int height = client.bottom;

    HDC windowDc = GetDC (window);
    HDC memoryDc = CreateCompatibleDC (windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap (windowDc, width, height);
    auto* previous = SelectObject (memoryDc, bitmap);
    BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    SelectObject (memoryDc, previous);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof (header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const int rowBytes = ((width * 3 + 3) / 4) * 4;
    std::vector<unsigned char> pixels (static_cast<size_t> (rowBytes * height));
    GetDIBits (memoryDc, bitmap, 0, static_cast<UINT> (height), pixels.data(),
               reinterpret_cast<BITMAPINFO*> (&header), DIB_RGB_COLORS);

    DeleteObject (bitmap);
    DeleteDC (memoryDc);
    ReleaseDC (window, windowDc);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof (file) + sizeof (header);
    file.bfSize = file.bfOffBits + static_cast<DWORD> (pixels.size());
    Photograph photograph;
    {
        std::ofstream out (nativePath (path), std::ios::binary);
        out.write (reinterpret_cast<const char*> (&file), sizeof (file));
        out.write (reinterpret_cast<const char*> (&header), sizeof (header));
        out.write (reinterpret_cast<const char*> (pixels.data()),
                   static_cast<std::streamsize> (pixels.size()));
        out.close();
        photograph.written = !out.fail();
    }
    // Read back: the test command compares the file, so the file must be what was meant.
    std::ifstream back (nativePath (path), std::ios::binary | std::ios::ate);
    photograph.written =
        photograph.written && back && back.tellg() == static_cast<std::streamoff> (file.bfSize);

    std::vector<bool> seen (1 << 15);
    auto& colours = photograph.colours;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = &pixels[static_cast<size_t> (y * rowBytes + x * 3)];
            const auto key = ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3);

            if (!seen[static_cast<size_t> (key)])
            {
                seen[static_cast<size_t> (key)] = true;
                ++colours;
            }
        }

    photograph.pixels = std::move (pixels);
    return photograph;
}

size_t differingBytes (const Photograph& a, const Photograph& b)
{
    size_t differing = 0;
    for (size_t i = 0; i < std::min (a.pixels.size(), b.pixels.size()); ++i)
        differing += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return differing;
}

/** The user's VST3 preset folder of Halvane: Documents\\VST3 Presets\\Corvessa\\Halvane. */
std::wstring userPresetFile (const std::wstring& name)
{
    wchar_t documents[MAX_PATH] = {};
    SHGetFolderPathW (nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
    return std::wstring (documents) + L"\\VST3 Presets\\Corvessa\\Halvane\\" + name + L".vstpreset";
}

std::vector<char> componentStateOfFile (const std::wstring& path)
{
    std::ifstream in (path.c_str(), std::ios::binary);
    return componentStateOfBytes (
        std::vector<char> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>()));
}

void removeFile (const std::wstring& path)
{
    DeleteFileW (path.c_str());
}

/** Windows needs no more than the module and its window. */
struct EditorSystem
{
    bool isReady() const { return true; }
};
#else
/** The user's VST3 preset folder of Halvane on Linux: ~/.vst3/presets/Corvessa/Halvane. */
std::string userPresetFile (const std::string& name)
{
    return std::string (std::getenv ("HOME")) + "/.vst3/presets/Corvessa/Halvane/" + name + ".vstpreset";
}

void removeFile (const std::string& path)
{
    std::remove (path.c_str());
}

/** What the editor needs on Linux: a private X server, Xlib errors left to the host as hosts do,
    and a home folder of its own, so that a saved preset lands in none of the user's folders. */
struct EditorSystem
{
    EditorSystem()
    {
        VirtualDisplay::tolerateXErrors();
        char folder[] = "/tmp/halvane-editor-home-XXXXXX";
        if (mkdtemp (folder) != nullptr)
        {
            home = folder;
            setenv ("HOME", folder, 1);
        }
    }

    ~EditorSystem()
    {
        if (!home.empty())
            std::system (("rm -rf '" + home + "'").c_str());
    }

    bool isReady() const { return display != nullptr && display->isRunning() && !home.empty(); }

    std::unique_ptr<VirtualDisplay> display = VirtualDisplay::unlessOneIsSet();
    std::string home;
};
#endif
} // namespace

#ifdef _WIN32
TEST (BundleEditor, OpensDrawsFollowsTheHostAndClosesAgain)
{
    auto module = std::make_unique<PluginModule> (HALVANE_VST3_MODULE_FILE);
    auto instance = std::make_unique<BundleInstance> (*module);
    instance->setParameters ({{u"Field", 0.5}});
    auto view = instance->createEditorView();
    ASSERT_TRUE (view);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);

    ViewRect size{};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), editorWidth);
    EXPECT_EQ (size.getHeight(), editorHeight);
    EXPECT_EQ (view->canResize(), kResultTrue);

    auto host = std::make_unique<EditorHostWindow> (size.getWidth(), size.getHeight());
    ASSERT_TRUE (host->isOpen());
    ASSERT_EQ (host->attach (*view), kResultOk);

    host->runFor (firstPaintTime);

    // The framework's window sits inside the host's at the editor's size.
    const auto editorWindow = static_cast<HWND> (host->editorWindow());
    ASSERT_NE (editorWindow, nullptr);
    EXPECT_TRUE (host->holdsEditorWindowOfSize (editorWidth, editorHeight));

    // The pedal is drawn: a photograph, thousands of colours (a blank window has one).
    const auto before = photographWindow (editorWindow, std::string (HALVANE_EDITOR_PHOTO));
    EXPECT_TRUE (before.written) << "the photograph " << HALVANE_EDITOR_PHOTO << " was not written whole";
    std::cout << "editor photographed into " << HALVANE_EDITOR_PHOTO << " with " << before.colours
              << " distinct colours\n";
    EXPECT_GT (before.colours, 500);

    // A knob moved by the host reaches the screen.
    instance->setControllerValue (u"Field", 1.0);
    host->runFor (800ms);
    const auto after = photographWindow (editorWindow, std::string (HALVANE_EDITOR_PHOTO_MOVED));
    EXPECT_TRUE (after.written) << "the photograph " << HALVANE_EDITOR_PHOTO_MOVED
                                << " was not written whole";
    const auto changed = differingBytes (before, after);
    std::cout << changed << " bytes of the picture changed with Field at full\n";
    EXPECT_GT (changed, 1000u);

    EXPECT_EQ (host->detach (*view, removalLimit), kResultOk);
    view = nullptr;
    host.reset();
    instance.reset();
    module.reset();
    EXPECT_FALSE (PluginModule::isLoaded (HALVANE_VST3_MODULE_FILE));
}
#endif

TEST (BundleEditor, PresetChosenInThePedalsOwnMenuGivesThePresetFilesState)
{
    // Where the menu's first preset line sits below the click that opened it: the menu's
    // heading for the first mode, then the line (the framework's heights, which do not depend
    // on the system's fonts).
    constexpr EditorHostWindow::Point menuClick{20, 20};
    constexpr EditorHostWindow::Point firstPresetLine{60, 20 + 3 + 35 + 11};
    const EditorSystem system;
    ASSERT_TRUE (system.isReady()) << "no display or no home folder for the editor";
    const auto expected =
        componentStateOfFile (HALVANE_FACTORY_PRESET_FOLDER "/Classic Stereo Chorus.vstpreset");
    ASSERT_FALSE (expected.empty()) << "the factory preset file cannot be read";

    auto module = std::make_unique<PluginModule> (HALVANE_VST3_MODULE_FILE);
    auto instance = std::make_unique<BundleInstance> (*module);
    auto view = instance->createEditorView();
    ASSERT_TRUE (view);
    auto host = std::make_unique<EditorHostWindow> (editorWidth, editorHeight);
    ASSERT_TRUE (host->isOpen()) << "the host's window cannot be made";
    ASSERT_EQ (host->attach (*view), kResultOk);
    host->runFor (firstPaintTime);
    ASSERT_TRUE (host->holdsEditorWindowOfSize (editorWidth, editorHeight))
        << "the editor's window is not in the host's at " << editorWidth << " x " << editorHeight;
    EXPECT_NE (instance->getState(), expected) << "the fresh instance holds the preset already";

    host->clickAt (menuClick, EditorHostWindow::Button::right);
    host->runFor (menuTime);
#ifdef _WIN32
    const auto withMenu =
        photographWindow (static_cast<HWND> (host->editorWindow()), std::string (HALVANE_EDITOR_PHOTO_MENU));
    std::cout << "editor with its menu photographed into " << HALVANE_EDITOR_PHOTO_MENU << " with "
              << withMenu.colours << " distinct colours\n";
#endif
    host->clickAt (firstPresetLine, EditorHostWindow::Button::left);
    host->runFor (menuTime);

    EXPECT_EQ (instance->getState(), expected) << "the component state is not the preset file's";

    // "Save Preset..." (the menu's third line from the end), a name typed and Return: the file
    // lands in the user's VST3 preset folder with the state the component saves.
    constexpr EditorHostWindow::Point savePresetLine{60, 20 + 3 + 375 + 11};
#ifdef _WIN32
    const auto saved = userPresetFile (L"Menu Test");
#else
    const auto saved = userPresetFile ("Menu Test");
#endif
    removeFile (saved);
    instance->setControllerValue (u"Mix", 0.25);
    host->runFor (200ms);
    host->clickAt (menuClick, EditorHostWindow::Button::right);
    host->runFor (menuTime);
    host->clickAt (savePresetLine, EditorHostWindow::Button::left);
    host->runFor (menuTime);
    host->typeLine (u"Menu Test");
    host->runFor (menuTime);
    const auto savedState = componentStateOfFile (saved);
    EXPECT_FALSE (savedState.empty()) << "no preset saved in the user's VST3 preset folder";
    EXPECT_EQ (savedState, instance->getState()) << "the saved preset holds another state";
    removeFile (saved);

    EXPECT_EQ (host->detach (*view, removalLimit), kResultOk);
    view = nullptr;
    host.reset();
    instance.reset();
    module.reset();
}
