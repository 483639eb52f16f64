#pragma once

#include <QtGui/qwindowdefs.h>

#include <cstdint>
#include <memory>

class QQuickView;
class QWindow;

// What the app module needs of the host's windows and console. The Windows
// side (windows_host_window.cpp) works with the host program's Win32
// windows; the other side (host_window.cpp) with the launcher, where the
// view is a top-level window of its own. CMake picks one by platform.
namespace zm::embedding::host {

// The effective DPI of a monitor handle of the host (96 when unknown).
std::uint32_t monitorDpi(void* monitor);

// Points this module's C streams at the host's console again.
void resyncOutputStreams();

// Whether the top-level window holding `window` is shown: a view inside a
// hidden host window is never exposed and draws no frame until it is.
bool topLevelShown(WId window);

// Quitting from QML: ends the program as the host's own close would.
void quit(QQuickView& view);

// The host's window that `view` was made a child of, adopted as the view's
// parent (so coordinates, focus and showing follow it); none while there is
// no such parent.
std::unique_ptr<QWindow> adoptHostParent(QQuickView& view);

} // namespace zm::embedding::host
