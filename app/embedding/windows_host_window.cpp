// The host program's side: the view is a child of the host's Win32 window.
#include "app/embedding/host_window.h"

#include <QQuickView>

#include <cstdio>

#include <windows.h>

namespace zm::embedding::host {

std::uint32_t monitorDpi(void* monitor) {
    // Shcore's GetDpiForMonitor, taken from System32 only.
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto getDpi = [] {
        const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0;
    UINT y = 0;
    if (getDpi && monitor && SUCCEEDED(getDpi(static_cast<HMONITOR>(monitor), 0 /* effective */, &x, &y)) &&
        x)
        return x;
    return 96;
}

void resyncOutputStreams() {
    // This module's C runtime keeps streams of its own, apart from the host's.
    FILE* ignored = nullptr;
    freopen_s(&ignored, "CONOUT$", "w", stdout);
    freopen_s(&ignored, "CONOUT$", "w", stderr);
}

bool topLevelShown(WId window) {
    const HWND root = GetAncestor(reinterpret_cast<HWND>(window), GA_ROOT);
    return root != nullptr && IsWindowVisible(root);
}

void quit(QQuickView& view) {
    // Closing the host's window ends its message loop, as a user's close would.
    if (const HWND root = GetAncestor(reinterpret_cast<HWND>(view.winId()), GA_ROOT))
        PostMessageW(root, WM_CLOSE, 0, 0);
}

std::unique_ptr<QWindow> adoptHostParent(QQuickView& view) {
    const HWND parent = GetParent(reinterpret_cast<HWND>(view.winId()));
    if (parent == nullptr)
        return nullptr;
    std::unique_ptr<QWindow> foreign(QWindow::fromWinId(reinterpret_cast<WId>(parent)));
    const QSize size = view.size();
    view.setParent(foreign.get());
    view.setGeometry(0, 0, size.width(), size.height());
    view.show();
    return foreign;
}

} // namespace zm::embedding::host
