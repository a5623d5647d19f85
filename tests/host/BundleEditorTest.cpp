// Opens the plug-in's editor the way a Windows host does: the controller's "editor" view is
// attached to the host's window, left to paint for a moment, photographed into a bitmap file for
// people to look at, then removed and released. Needs a display (under Wine, an X server).
//
// Wine 8 never returns from the framework's removal of an attached view, so under Wine the view
// stays attached and the program ends, once GoogleTest has reported, without unloading anything.

#include "BundleInstance.h"
#include "NativePath.h"
#include "PluginModule.h"

#include "pluginterfaces/gui/iplugview.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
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

bool runningUnderWine()
{
    return GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Ends the process straight after GoogleTest's report, with its verdict, skipping the unloading
// that would hang under Wine.
class EndWithoutUnloading : public testing::EmptyTestEventListener
{
    void OnTestProgramEnd (const testing::UnitTest& unitTest) override
    {
        std::cout.flush();
        TerminateProcess (GetCurrentProcess(), unitTest.Passed() ? 0 : 1);
    }
};

// Writes the window's client area as a 24-bit BMP; returns how many distinct colours it holds.
int photographWindow (HWND window, const std::string& path)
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
    std::ofstream out (nativePath (path), std::ios::binary);
    out.write (reinterpret_cast<const char*> (&file), sizeof (file));
    out.write (reinterpret_cast<const char*> (&header), sizeof (header));
    out.write (reinterpret_cast<const char*> (pixels.data()), static_cast<std::streamsize> (pixels.size()));

    std::vector<bool> seen (1 << 15);
    int colours = 0;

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

    return colours;
}
} // namespace

TEST (BundleEditor, OpensInAHostWindowAtItsSizeAndClosesAgain)
{
    const bool wine = runningUnderWine();

    if (wine)
        testing::UnitTest::GetInstance()->listeners().Append (new EndWithoutUnloading);

    auto module = std::make_unique<PluginModule> (HALVANE_VST3_MODULE_FILE);
    auto instance = std::make_unique<BundleInstance> (*module);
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

    const auto colours = photographWindow (host, std::string (HALVANE_EDITOR_PHOTO));
    std::cout << "editor photographed into " << HALVANE_EDITOR_PHOTO << " with " << colours
              << " distinct colours\n";

    if (wine)
    {
        // Left attached and loaded on purpose: see the top of the file.
        view.take();
        instance.release();
        module.release();
        return;
    }

    EXPECT_EQ (view->removed(), kResultOk);
    view = nullptr;
    DestroyWindow (host);
    pumpMessagesFor (200);
    instance.reset();
    module.reset();
    EXPECT_FALSE (PluginModule::isLoaded (HALVANE_VST3_MODULE_FILE));
}
