/*
 * Owns a native top-level window and routes its messages to a C++ object. OpenWindow registers the
 * class, places the window and passes the object's pointer through CreateWindowExW; StaticWndProc
 * stores that pointer on WM_NCCREATE and sends later messages to the virtual HandleMessage, which
 * lets the portable rules act through Steps. DestroyNativeWindow is the common way down for
 * reopening, for the destructor and for the message path. The static count and flag decide when
 * the window class may be unregistered.
 */
#include "runner/win32/win32_window.h"

#include "runner/rules/messages.h"
#include "runner/rules/window_placement.h"
#include "runner/win32/title_bar_theme.h"

#include <utility>

namespace zm::win32 {

namespace {
constexpr wchar_t kClassName[] = L"ZomelVpnHostWindow";
constexpr int kIconResource = 101;

// Per-monitor (version 1) scaling of the frame; Windows versions without it
// lack the function, so it is looked up in the already loaded user32.
void enableNonClientDpiScaling(HWND window) {
    using Enable = BOOL(WINAPI*)(HWND);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr)
        return;
    if (const auto enable = reinterpret_cast<Enable>(
            reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
}
} // namespace

// Counts Win32Window objects and not native windows, so closing a window leaves the class
// registered until the last object goes.
int Win32Window::s_liveWindows = 0;
bool Win32Window::s_classRegistered = false;

// The base message steps of the portable rules, on this window.
class Win32Window::Steps final : public runner::WindowActions {
public:
    Steps(Win32Window& self, HWND window, UINT message)
        : m_self(self)
        , m_window(window)
        , m_message(message) {}

    void forgetHandleAndDestroy() override {
        // With the handle dropped first, DestroyNativeWindow runs its cleanup but does not call
        // DestroyWindow on a window that is already being destroyed.
        m_self.m_window = nullptr;
        m_self.DestroyNativeWindow();
    }
    bool quitOnDestroy() const override { return m_self.m_quitOnDestroy; }
    void postQuit() override { PostQuitMessage(0); }
    void fitChildToClientArea() override { m_self.fitChildToClientArea(); }
    void focusChild() override {
        if (m_self.m_child)
            SetFocus(m_self.m_child);
    }
    void moveToSuggestedRect(std::intptr_t lparam) override {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // RECT holds edges, so a suggestion from left 100 to right 900 gives a width of 800. The
        // flags keep the stacking order and activation as they are.
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void applyTitleBarTheme() override { ApplyTitleBarTheme(m_window); }
    std::intptr_t defaultProcedure(const runner::Message& message) override {
        return DefWindowProcW(m_window, m_message, message.wparam, message.lparam);
    }

private:
    Win32Window& m_self;
    HWND m_window;
    UINT m_message;
};

Win32Window::Win32Window(DpiQuery dpiQuery)
    : m_dpiQuery(dpiQuery) {
    ++s_liveWindows;
}

Win32Window::~Win32Window() {
    // The count goes down first so that the class check inside DestroyNativeWindow sees zero for
    // the last object. The derived part is already gone here, so OnWindowDestroyed and
    // HandleMessage run in their base versions.
    --s_liveWindows;
    DestroyNativeWindow();
}

void Win32Window::registerClass() {
    if (s_classRegistered)
        return;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = StaticWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    // A failed registration leaves the flag false, so the next OpenWindow tries again.
    s_classRegistered = RegisterClassW(&windowClass) != 0;
}

void Win32Window::unregisterClassWhenUnused() {
    // Fails while a window of the class still exists; the next check retries.
    if (s_liveWindows == 0 && s_classRegistered && UnregisterClassW(kClassName, GetModuleHandleW(nullptr)))
        s_classRegistered = false;
}

bool Win32Window::OpenWindow(const std::wstring& title, runner::Point origin, runner::Size size) {
    DestroyNativeWindow();
    registerClass();

    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const unsigned dpi = m_dpiQuery ? m_dpiQuery(monitor) : 96;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    std::optional<runner::Rect> work;
    // When the query fails, work stays empty and placeWindow has to do without a work area.
    if (GetMonitorInfoW(monitor, &info))
        work = runner::Rect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    const auto placement = runner::placeWindow(origin, size, dpi, work);

    // StaticWndProc sets m_window during this call, so OnWindowCreated can already use ClientArea
    // and EmbedChild. The style lacks WS_VISIBLE, which keeps the window hidden until Reveal.
    const HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, placement.origin.x,
                                        placement.origin.y, placement.size.width, placement.size.height,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr)
        return false;
    ApplyTitleBarTheme(window);
    return OnWindowCreated();
}

void Win32Window::DestroyNativeWindow() {
    // Derived content goes while the native window still exists. This can run several times for
    // one window, and also before the first one opens, so overrides must accept repeated calls.
    OnWindowDestroyed();
    if (const HWND window = std::exchange(m_window, nullptr))
        DestroyWindow(window);
    unregisterClassWhenUnused();
}

RECT Win32Window::ClientArea() const {
    RECT frame{};
    GetClientRect(m_window, &frame);
    return frame;
}

void Win32Window::EmbedChild(HWND child) {
    m_child = child;
    // A window made a child must carry the child style, not a top-level one.
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    // For example, 0x90CF0000 (popup, visible, full frame) becomes 0x50000000 (child, visible).
    // SetParent does not change these bits itself, so they are set before it.
    SetWindowLongPtrW(child, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP | WS_OVERLAPPEDWINDOW)) | WS_CHILD);
    SetParent(child, m_window);
    fitChildToClientArea();
    SetFocus(child);
}

void Win32Window::fitChildToClientArea() {
    if (m_child == nullptr)
        return;
    const RECT frame = ClientArea();
    MoveWindow(m_child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
}

void Win32Window::Reveal() {
    ShowWindow(m_window, SW_SHOWNORMAL);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Steps steps(*this, window, message);
    return runner::handleWindowMessage(steps, {message, wparam, lparam});
}

LRESULT CALLBACK Win32Window::StaticWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // The pointer is null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO. It
    // is read before WM_NCDESTROY clears the slot, so the object still gets that last message.
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0); // nothing reaches the object after its window
    if (self)
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace zm::win32
