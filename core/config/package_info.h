#pragma once

#include <QString>

namespace zm {

// What the host program says of itself: its product version "version+build".
struct PackageInfo {
    QString version;
    QString buildNumber;

    // "1.1.0+156" → {"1.1.0", "156"}; no "+" leaves the build empty.
    static PackageInfo fromProductVersion(const QString& text);
    // The running program's (on Linux the build constant).
    static PackageInfo current();
};

} // namespace zm
