// Opens the plug-in's editor the way a Windows host does: the controller's "editor" view is
// attached to the host's window, left to paint for a moment and photographed into a bitmap file
// (which the test command compares with the Linux window's picture); a knob is moved through the
// controller and the picture must follow; then the view is removed and released and the module
// unloaded. Then the pedal's own preset menu, opened with the mouse as a user opens it, sets the
// component state to a factory preset file's. Needs a display (under Wine, an X server).

#include "BundleInstance.h"
#include "NativePath.h"
#include "PluginModule.h"
#include "VstPresetFile.h"

#include "pluginterfaces/gui/iplugview.h"

#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
void pumpMessagesFor (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;

    while (GetTickCount() < end)
    {
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        Sleep (10);
    }
}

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

// Runs `call` here (the window's thread, where the framework wants it) while a watchdog waits at
// most `seconds` for it: a hung call fails the test and ends the process instead of hanging the
// test command.
template <class Call>
void finishesWithin (int seconds, const char* what, Call call)
{
    const auto done = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog (
        [&]
        {
            if (WaitForSingleObject (done, static_cast<DWORD> (seconds * 1000)) != WAIT_OBJECT_0)
            {
                std::cout << what << " did not return within " << seconds << " s\n";
                std::cout.flush();
                TerminateProcess (GetCurrentProcess(), 1);
            }
        });
    call();
    SetEvent (done);
    watchdog.join();
    CloseHandle (done);
}
} // namespace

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
    EXPECT_EQ (size.getWidth(), 640);
    EXPECT_EQ (size.getHeight(), 680);
    EXPECT_EQ (view->canResize(), kResultTrue);

    HWND host = CreateWindowExW (0, L"STATIC", L"Halvane host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 size.getWidth() + 16, size.getHeight() + 39, nullptr, nullptr,
                                 GetModuleHandleW (nullptr), nullptr);
    ASSERT_NE (host, nullptr);
    ASSERT_EQ (view->attached (host, kPlatformTypeHWND), kResultOk);

    pumpMessagesFor (1500);

    // The framework's window sits inside the host's at the editor's size.
    HWND editorWindow = GetWindow (host, GW_CHILD);
    ASSERT_NE (editorWindow, nullptr);
    RECT editorArea{};
    GetClientRect (editorWindow, &editorArea);
    EXPECT_EQ (editorArea.right, 640);
    EXPECT_EQ (editorArea.bottom, 680);

    // The pedal is drawn: a photograph, thousands of colours (a blank window has one).
    const auto before = photographWindow (editorWindow, std::string (HALVANE_EDITOR_PHOTO));
    EXPECT_TRUE (before.written) << "the photograph " << HALVANE_EDITOR_PHOTO << " was not written whole";
    std::cout << "editor photographed into " << HALVANE_EDITOR_PHOTO << " with " << before.colours
              << " distinct colours\n";
    EXPECT_GT (before.colours, 500);

    // A knob moved by the host reaches the screen.
    instance->setControllerValue (u"Field", 1.0);
    pumpMessagesFor (800);
    const auto after = photographWindow (editorWindow, std::string (HALVANE_EDITOR_PHOTO_MOVED));
    EXPECT_TRUE (after.written) << "the photograph " << HALVANE_EDITOR_PHOTO_MOVED
                                << " was not written whole";
    const auto changed = differingBytes (before, after);
    std::cout << changed << " bytes of the picture changed with Field at full\n";
    EXPECT_GT (changed, 1000u);

    finishesWithin (20, "removing the editor", [&] { EXPECT_EQ (view->removed(), kResultOk); });
    view = nullptr;
    DestroyWindow (host);
    pumpMessagesFor (200);
    instance.reset();
    module.reset();
    EXPECT_FALSE (PluginModule::isLoaded (HALVANE_VST3_MODULE_FILE));
}

namespace
{
/** Mouse input as the system delivers it: the cursor moved to a point of a window, a button
    pressed and released there. */
void clickAt (HWND window, POINT point, DWORD downFlag, DWORD upFlag)
{
    ClientToScreen (window, &point);
    SetCursorPos (point.x, point.y);
    pumpMessagesFor (100);
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = downFlag;
    inputs[1].mi.dwFlags = upFlag;
    SendInput (2, inputs, sizeof (INPUT));
}

void typeText (const std::wstring& text)
{
    std::vector<INPUT> inputs;
    for (const auto character : text)
        for (const DWORD flags : {DWORD (KEYEVENTF_UNICODE), DWORD (KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)})
        {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = character;
            input.ki.dwFlags = flags;
            inputs.push_back (input);
        }
    for (const DWORD flags : {DWORD (0), DWORD (KEYEVENTF_KEYUP)})
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_RETURN;
        input.ki.dwFlags = flags;
        inputs.push_back (input);
    }
    SendInput (static_cast<UINT> (inputs.size()), inputs.data(), sizeof (INPUT));
}

/** The user's VST3 preset folder of Halvane: Documents\VST3 Presets\Corvessa\Halvane. */
std::wstring userPresetFolder()
{
    wchar_t documents[MAX_PATH] = {};
    SHGetFolderPathW (nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
    return std::wstring (documents) + L"\\VST3 Presets\\Corvessa\\Halvane";
}

std::vector<char> componentStateOfFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::string whyNot;
    const auto preset = VstPresetFile::fromBytes (bytes, whyNot);
    return preset.has_value() ? preset->componentState : std::vector<char>();
}
} // namespace

std::vector<char> componentStateOfFile (const std::wstring& path)
{
    std::ifstream in (path.c_str(), std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::string whyNot;
    const auto preset = VstPresetFile::fromBytes (bytes, whyNot);
    return preset.has_value() ? preset->componentState : std::vector<char>();
}

TEST (BundleEditor, PresetChosenInThePedalsOwnMenuGivesThePresetFilesState)
{
    // Where the menu's first preset line sits below the click that opened it: the menu's
    // heading for the first mode, then the line (the framework's heights, which do not depend
    // on the system's fonts).
    constexpr POINT menuClick{20, 20};
    constexpr POINT firstPresetLine{60, 20 + 3 + 35 + 11};
    const auto expected =
        componentStateOfFile (HALVANE_FACTORY_PRESET_FOLDER "/Classic Stereo Chorus.vstpreset");
    ASSERT_FALSE (expected.empty()) << "the factory preset file cannot be read";

    auto module = std::make_unique<PluginModule> (HALVANE_VST3_MODULE_FILE);
    auto instance = std::make_unique<BundleInstance> (*module);
    auto view = instance->createEditorView();
    ASSERT_TRUE (view);
    HWND host = CreateWindowExW (0, L"STATIC", L"Halvane host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 656,
                                 719, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    ASSERT_NE (host, nullptr);
    ASSERT_EQ (view->attached (host, kPlatformTypeHWND), kResultOk);
    pumpMessagesFor (1500);
    HWND editorWindow = GetWindow (host, GW_CHILD);
    ASSERT_NE (editorWindow, nullptr);
    SetForegroundWindow (host);
    EXPECT_NE (instance->getState(), expected) << "the fresh instance holds the preset already";

    clickAt (editorWindow, menuClick, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    pumpMessagesFor (600);
    const auto withMenu = photographWindow (editorWindow, std::string (HALVANE_EDITOR_PHOTO_MENU));
    std::cout << "editor with its menu photographed into " << HALVANE_EDITOR_PHOTO_MENU << " with "
              << withMenu.colours << " distinct colours\n";
    clickAt (editorWindow, firstPresetLine, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    pumpMessagesFor (600);

    EXPECT_EQ (instance->getState(), expected) << "the component state is not the preset file's";

    // "Save Preset..." (the menu's third line from the end), a name typed and Return: the file
    // lands in the user's VST3 preset folder with the state the component saves.
    constexpr POINT savePresetLine{60, 20 + 3 + 375 + 11};
    const auto saved = userPresetFolder() + L"\\Wine Menu Test.vstpreset";
    DeleteFileW (saved.c_str());
    instance->setControllerValue (u"Mix", 0.25);
    pumpMessagesFor (200);
    clickAt (editorWindow, menuClick, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    pumpMessagesFor (600);
    clickAt (editorWindow, savePresetLine, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    pumpMessagesFor (600);
    typeText (L"Wine Menu Test");
    pumpMessagesFor (600);
    const auto savedState = componentStateOfFile (saved);
    EXPECT_FALSE (savedState.empty()) << "no preset saved in the user's VST3 preset folder";
    EXPECT_EQ (savedState, instance->getState()) << "the saved preset holds another state";
    DeleteFileW (saved.c_str());

    finishesWithin (20, "removing the editor", [&] { EXPECT_EQ (view->removed(), kResultOk); });
    view = nullptr;
    DestroyWindow (host);
    pumpMessagesFor (200);
    instance.reset();
    module.reset();
}
