#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zm::trial {

// Whether the account may claim its free trial now.
struct TrialStatus {
    bool eligible = false;
    std::optional<QString> reason; // why not, a code of the service ("DISABLED", ...)

    // Throws FormatError("试用数据无效").
    static TrialStatus fromJson(const json::Json& data);
};

// What a claim granted.
struct TrialGrant {
    QDateTime expireAt;
    qint64 deviceLimit = 0;
    bool active = false; // false: the trial had been used before

    // Throws FormatError("试用数据无效").
    static TrialGrant fromJson(const json::Json& data);
};

} // namespace zm::trial
