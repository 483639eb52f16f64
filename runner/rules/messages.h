#pragma once

#include <cstdint>
#include <optional>

namespace zm::runner {

// Window messages the host window reacts to (documented values).
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmSize = 0x0005;
inline constexpr std::uint32_t kWmActivate = 0x0006;
inline constexpr std::uint32_t kWmFontChange = 0x001D;
inline constexpr std::uint32_t kWmNcCreate = 0x0081;
inline constexpr std::uint32_t kWmDpiChanged = 0x02E0;
inline constexpr std::uint32_t kWmDwmColorizationColorChanged = 0x0320;

struct Message {
    std::uint32_t id = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
};

// What the top-level window does for a message; the Win32 layer carries out
// each step.
class WindowActions {
public:
    virtual ~WindowActions() = default;
    // The window is being destroyed: forget its handle and run the
    // destruction steps (the view goes first, then the class check).
    virtual void forgetHandleAndDestroy() = 0;
    virtual bool quitOnDestroy() const = 0;
    virtual void postQuit() = 0;
    virtual void fitChildToClientArea() = 0;
    virtual void focusChild() = 0;
    // lparam points at the rectangle Windows suggests for the new DPI.
    virtual void moveToSuggestedRect(std::intptr_t lparam) = 0;
    virtual void applyTitleBarTheme() = 0;
    virtual std::intptr_t defaultProcedure(const Message& message) = 0;
};

// The host window adds the view: it sees every message first.
class HostWindowActions {
public:
    virtual ~HostWindowActions() = default;
    // The view's answer when it handled the message; none without a view.
    virtual std::optional<std::intptr_t> offerToView(const Message& message) = 0;
    virtual void reloadSystemFonts() = 0;
};

std::intptr_t handleWindowMessage(WindowActions& window, const Message& message);
// The host window's part; none: continue with the base window's handling.
std::optional<std::intptr_t> handleHostWindowMessage(HostWindowActions& window, const Message& message);

} // namespace zm::runner
