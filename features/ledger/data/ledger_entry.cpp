#include "features/ledger/data/ledger_entry.h"

namespace zm::ledger {
namespace {

const QString kMessage = QStringLiteral("账单数据无效");

} // namespace

using namespace data;

LedgerEntry LedgerEntry::fromJson(const Json& value) {
    const ObjectReader r(value, kMessage);
    requireKeys(r, {"id", "kind", "created_at"},
                {"amount", "seconds_delta", "bytes_delta", "devices_delta", "note"});
    LedgerEntry e;
    e.id = r.text("id", 1, kMaxIdLength);
    e.kind = r.text("kind", 1, kMaxIdLength);
    e.createdAt = dateTime(r, "created_at");
    e.amount = optionalDecimal(r, "amount", Sign::signed_);
    e.secondsDelta = r.optionalInteger("seconds_delta");
    e.bytesDelta = r.optionalInteger("bytes_delta");
    e.devicesDelta = r.optionalInteger("devices_delta");
    e.note = r.optionalText("note", 0, kMaxProseLength);
    return e;
}

LedgerBatch parseLedgerBatch(const Json& data) {
    return parsePage<LedgerEntry>(data, kMessage, &LedgerEntry::fromJson);
}

} // namespace zm::ledger
