/*
 * Splits a product version at its first "+", so "1.1.0+156+7" gives "1.1.0" and "156+7"; current
 * applies this to the version constant of the build.
 */
#include "core/config/package_info.h"

#include "zm/build_config.h"

namespace zm {

PackageInfo PackageInfo::fromProductVersion(const QString& text) {
    const auto plus = text.indexOf(QLatin1Char('+'));
    if (plus < 0)
        return {text, QString()};
    return {text.left(plus), text.mid(plus + 1)};
}

PackageInfo PackageInfo::current() {
    return fromProductVersion(QString::fromUtf8(config::kProductVersion.data(),
                                                static_cast<qsizetype>(config::kProductVersion.size())));
}

} // namespace zm
