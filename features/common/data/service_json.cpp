#include "features/common/data/service_json.h"

#include "features/common/data/service_time.h"

#include <algorithm>

namespace zm::data {

void requireKeys(const ObjectReader& r, std::initializer_list<std::string_view> required,
                 std::initializer_list<std::string_view> optional, Scope scope) {
    for (auto key : required)
        if (!r.has(key))
            r.fail();
    const Json& value = r.value();
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string_view key = it.key();
        const auto known = [&](std::initializer_list<std::string_view> keys) {
            return std::find(keys.begin(), keys.end(), key) != keys.end();
        };
        if (!known(required) && !known(optional) && !(scope == Scope::answer && key == "server_time"))
            r.fail();
    }
}

bool trueOnly(const ObjectReader& r, std::string_view key) {
    if (!r.has(key))
        return false;
    const Json& v = r.at(key);
    return v.is_boolean() && v.get<bool>();
}

QDateTime dateTime(const ObjectReader& r, std::string_view key) {
    const auto parsed = parseServiceDateTime(r.text(key, 1, 64));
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

QString decimal(const ObjectReader& r, std::string_view key, Sign sign) {
    QString text = r.text(key, 1, 64);
    if (!isDecimalText(text, sign))
        r.fail();
    return text;
}

std::optional<QString> optionalDecimal(const ObjectReader& r, std::string_view key, Sign sign) {
    if (!r.hasNonNull(key))
        return std::nullopt;
    return decimal(r, key, sign);
}

qint64 integerOr(const ObjectReader& r, std::string_view key, qint64 fallback, qint64 min, qint64 max) {
    if (!r.hasNonNull(key))
        return fallback;
    return r.integer(key, min, max);
}

} // namespace zm::data
