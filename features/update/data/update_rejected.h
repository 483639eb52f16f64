#pragma once

#include "core/errors/errors.h"

namespace zm::update {

// A self-update step refused; the message is shown to the user as it is.
class UpdateRejected : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("UpdateRejected"); }
};

// What the user reads when the service has published no release for this
// platform, wherever a check meets that answer.
inline QString noReleaseMessage() {
    return QStringLiteral("尚未发布正式版本，暂时没有可用的安装包。");
}

// The release check was answered that no release is published (404).
class NoReleasePublished : public UpdateRejected {
public:
    NoReleasePublished()
        : UpdateRejected(noReleaseMessage()) {}
    QString typeName() const override { return QStringLiteral("NoReleasePublished"); }
};

} // namespace zm::update
