#pragma once

#include "features/ledger/data/ledger_entry.h"

namespace zm::ledger {

// "充值到账", "购买套餐", ...; "账户变动" for a kind the app does not know.
QString ledgerKindLabel(const QString& kind);
// "+12.5 USDT" for an amount, else the non-zero changes ("+86400 秒 · -1 台设备"),
// else "权益状态更新".
QString ledgerValueText(const LedgerEntry& entry);
// "yyyy-MM-dd HH:mm:ss" in local time.
QString ledgerTimeText(const QDateTime& time);

} // namespace zm::ledger
