/*
 * Hands out folder paths that are gathered in the constructor and not refreshed, so a change made
 * while the program runs goes unnoticed. The accessors return copies, which a caller may keep
 * after this object is gone.
 */
#pragma once

#include "platform/vpn/os/platform_paths.h"

namespace zm::vpn {

// The folders as Windows reports them (GetSystemWindowsDirectoryW,
// GetSystemDirectoryW, SHGetKnownFolderPath), read once.
class WindowsPlatformPaths final : public PlatformPaths {
public:
    WindowsPlatformPaths();

    QString windowsFolder() const override { return m_windows; }
    QString systemFolder() const override { return m_system; }
    QString programDataFolder() const override { return m_programData; }
    QString programFolder() const override { return m_program; }
    QString wireGuardFolder() const override { return m_wireGuard; }

private:
    QString m_windows;
    QString m_system;
    QString m_programData;
    QString m_program;
    QString m_wireGuard;
};

} // namespace zm::vpn
