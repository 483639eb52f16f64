/*
 * Reads ledger pages from JSON: the page parser is given LedgerEntry::fromJson for the entries,
 * and both report bad data with the same message.
 */
#include "features/ledger/data/ledger_entry.h"

namespace zm::ledger {
namespace {

const QString kMessage = QStringLiteral("账单数据无效");

} // namespace

using namespace data;

LedgerEntry LedgerEntry::fromJson(const Json& value) {
    const ObjectReader r(value, kMessage);
    LedgerEntry e;
    e.id = r.text("id");
    e.kind = r.text("kind");
    e.createdAt = dateTime(r, "created_at");
    // The amount and the deltas are each optional, and an entry with none of them is accepted;
    // ledgerValueText has a text for it.
    e.amount = r.optionalText("amount");
    e.secondsDelta = r.optionalInteger("seconds_delta");
    e.bytesDelta = r.optionalInteger("bytes_delta");
    e.devicesDelta = r.optionalInteger("devices_delta");
    e.note = r.optionalText("note");
    return e;
}

LedgerBatch parseLedgerBatch(const Json& data) {
    return parsePage<LedgerEntry>(data, kMessage, &LedgerEntry::fromJson);
}

} // namespace zm::ledger
