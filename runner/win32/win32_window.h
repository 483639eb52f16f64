#pragma once

#include "runner/rules/geometry.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace zm::win32 {

// The top-level window: placement by the monitor's DPI, the window class,
// the child content window and the base message handling.
class Win32Window {
public:
    // The DPI of a monitor, as the embedding library tells it.
    using DpiQuery = std::uint32_t (*)(void* monitor);

    explicit Win32Window(DpiQuery dpiQuery);
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the native window, hidden; false when it or its content could
    // not be created.
    bool OpenWindow(const std::wstring& title, runner::Point origin, runner::Size size);
    void DestroyNativeWindow();
    void SetQuitOnDestroy(bool quit) { m_quitOnDestroy = quit; }
    RECT ClientArea() const;
    void EmbedChild(HWND child);
    void Reveal();
    HWND NativeWindow() const { return m_window; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnWindowCreated() { return true; }
    virtual void OnWindowDestroyed() {}

    HWND ChildContent() const { return m_child; }

private:
    class Steps;

    static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void registerClass();
    static void unregisterClassWhenUnused();
    void fitChildToClientArea();

    static int s_liveWindows;
    static bool s_classRegistered;

    DpiQuery m_dpiQuery;
    bool m_quitOnDestroy = false;
    HWND m_window = nullptr;
    HWND m_child = nullptr;
};

} // namespace zm::win32
