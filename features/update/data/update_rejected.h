#pragma once

#include "core/errors/errors.h"

namespace zm::update {

// A self-update step refused; the message is shown to the user as it is.
class UpdateRejected : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("UpdateRejected"); }
};

} // namespace zm::update
