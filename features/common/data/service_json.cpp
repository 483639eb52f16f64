/*
 * Reads single members of a service answer, separating those that may be missing from those that
 * must be there; date-times all go through parseServiceDateTime.
 */
#include "features/common/data/service_json.h"

#include "features/common/data/service_time.h"

namespace zm::data {

bool trueOnly(const ObjectReader& r, std::string_view key) {
    // Checked first so that at() is not asked for a missing member.
    if (!r.has(key))
        return false;
    const Json& v = r.at(key);
    return v.is_boolean() && v.get<bool>();
}

QDateTime dateTime(const ObjectReader& r, std::string_view key) {
    const auto parsed = parseServiceDateTime(r.text(key));
    // The dereference below relies on fail() not returning.
    if (!parsed)
        r.fail();
    return *parsed;
}

std::optional<QDateTime> optionalDateTime(const ObjectReader& r, std::string_view key) {
    if (!r.hasNonNull(key))
        return std::nullopt;
    return dateTime(r, key);
}

std::optional<QDateTime> lenientDateTime(const ObjectReader& r, std::string_view key) {
    if (!r.hasNonNull(key))
        return std::nullopt;
    return parseServiceDateTime(r.text(key));
}

qint64 integerOr(const ObjectReader& r, std::string_view key, qint64 fallback) {
    if (!r.hasNonNull(key))
        return fallback;
    return r.integer(key);
}

} // namespace zm::data
