#pragma once

#include "core/json/json.h"
#include "features/common/data/page.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zm::ledger {

// One movement of the balance or entitlement ledger.
struct LedgerEntry {
    QString id;
    QString kind; // "DEPOSIT", "EXPIRE", ...
    QDateTime createdAt;
    std::optional<QString> amount; // signed decimal USDT, on balance movements
    std::optional<qint64> secondsDelta;
    std::optional<qint64> bytesDelta;
    std::optional<qint64> devicesDelta;
    std::optional<QString> note;

    // Throws FormatError("账单数据无效").
    static LedgerEntry fromJson(const json::Json& value);
};

using LedgerBatch = data::Page<LedgerEntry>;

// One page of a ledger. Throws FormatError("账单数据无效").
LedgerBatch parseLedgerBatch(const json::Json& data);

} // namespace zm::ledger
