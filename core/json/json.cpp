/*
 * Parses, writes and strictly reads JSON. tryParse checks the nesting depth before the parser sees
 * the text, and parse turns its nullopt into FormatError. ObjectReader wraps one object: its typed
 * getters fetch a member through at, check its kind and throw FormatError with the reader's
 * message on a mismatch. The optional getters return nullopt for a missing or null member and
 * otherwise delegate to the strict ones.
 */
#include "core/json/json.h"

#include <algorithm>
#include <cstdint>
#include <string>

// Pairs with the extern declaration in the header, which keeps other units from instantiating
// these members themselves.
template class nlohmann::basic_json<nlohmann::ordered_map>;

namespace zm::json {

QString toQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString& text) {
    return text.toStdString();
}

namespace {

// Whether no array or object of the text lies deeper than kMaxDepth. A
// linear scan that needs no valid JSON: the parser judges the rest.
bool nestingWithinLimit(const QByteArray& utf8) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        // Brackets inside a string do not count as nesting, and an escaped quote must not end the
        // string: in "a\"[" the bracket is still text.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 128 nested arrays pass; the opening bracket of the 129th raises the depth to 129 and
            // ends the scan.
            if (++depth > kMaxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            // Stray closing brackets can take the depth below zero; the parser then refuses the
            // text.
            --depth;
        }
    }
    return true;
}

} // namespace

std::optional<Json> tryParse(const QByteArray& utf8) {
    if (!nestingWithinLimit(utf8))
        return std::nullopt;
    Json value = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
    // With exceptions turned off, a syntax error comes back as a discarded value.
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

Json parse(const QByteArray& utf8, const QString& message) {
    auto value = tryParse(utf8);
    if (!value)
        throw FormatError(message);
    // Moves the document out of the optional, which spares a deep copy of the tree.
    return std::move(*value);
}

QByteArray dump(const Json& value) {
    // An indent of -1 gives the one-line form. The strict handler throws the library's own
    // exception, not FormatError, when a string holds invalid UTF-8.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::strict);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Keeps a reference to the value, not a copy, so the document must outlive the reader. Refusing
// anything but an object here lets the other methods look up keys without checking again.
ObjectReader::ObjectReader(const Json& value, QString message)
    : m_value(value)
    , m_message(std::move(message)) {
    if (!m_value.is_object())
        fail();
}

void ObjectReader::fail() const {
    throw FormatError(m_message);
}

bool isInteger(const Json& value) {
    // Also true for the unsigned kind, which the library counts as an integer.
    return value.is_number_integer();
}

bool isNumber(const Json& value) {
    return value.is_number();
}

bool ObjectReader::has(std::string_view key) const {
    return m_value.find(key) != m_value.end();
}

bool ObjectReader::hasNonNull(std::string_view key) const {
    auto it = m_value.find(key);
    return it != m_value.end() && !it->is_null();
}

const Json& ObjectReader::at(std::string_view key) const {
    auto it = m_value.find(key);
    // Only a missing key fails here; a member that holds null is returned as it is.
    if (it == m_value.end())
        fail();
    return *it;
}

const ObjectReader& ObjectReader::requireExactKeys(std::initializer_list<std::string_view> keys) const {
    return requireKeys(keys, {});
}

const ObjectReader& ObjectReader::requireKeys(std::initializer_list<std::string_view> required,
                                              std::initializer_list<std::string_view> optional) const {
    for (auto key : required)
        if (!has(key))
            fail();
    const auto known = [](std::initializer_list<std::string_view> keys, std::string_view key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    // Any key outside both lists fails, so an empty optional list, as requireExactKeys passes,
    // demands an exact match.
    for (auto it = m_value.begin(); it != m_value.end(); ++it)
        if (!known(required, it.key()) && !known(optional, it.key()))
            fail();
    return *this;
}

QString requireText(const Json& value, const QString& message, int minLength, int maxLength) {
    if (!value.is_string())
        throw FormatError(message);
    QString text = toQString(value.get_ref<const std::string&>());
    // A character outside the Basic Multilingual Plane, such as an emoji, counts as two units.
    if (text.size() < minLength || text.size() > maxLength)
        throw FormatError(message);
    return text;
}

qint64 requireInteger(const Json& value, const QString& message, qint64 min, qint64 max) {
    // The parser stores non-negative integers as unsigned. One above the qint64 maximum, such as
    // 9223372036854775808, must be refused before the conversion below, which would make it
    // negative.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw FormatError(message);
    } else if (!value.is_number_integer()) {
        // Floating kinds end here too, so 3.0 is refused although it is whole.
        throw FormatError(message);
    }
    const auto n = value.get<qint64>();
    if (n < min || n > max)
        throw FormatError(message);
    return n;
}

QString ObjectReader::text(std::string_view key, int minLength, int maxLength) const {
    return requireText(at(key), m_message, minLength, maxLength);
}

std::optional<QString> ObjectReader::optionalText(std::string_view key, int minLength, int maxLength) const {
    // Null counts as absent, but a present value of the wrong kind or length still throws.
    if (!hasNonNull(key))
        return std::nullopt;
    return text(key, minLength, maxLength);
}

qint64 ObjectReader::integer(std::string_view key, qint64 min, qint64 max) const {
    return requireInteger(at(key), m_message, min, max);
}

std::optional<qint64> ObjectReader::optionalInteger(std::string_view key, qint64 min, qint64 max) const {
    if (!hasNonNull(key))
        return std::nullopt;
    return integer(key, min, max);
}

bool ObjectReader::boolean(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_boolean())
        fail();
    return v.get<bool>();
}

std::optional<bool> ObjectReader::optionalBoolean(std::string_view key) const {
    if (!hasNonNull(key))
        return std::nullopt;
    return boolean(key);
}

// The result refers into the document and is valid only as long as that member exists.
const Json& ObjectReader::object(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_object())
        fail();
    return v;
}

const Json& ObjectReader::array(std::string_view key) const {
    const Json& v = at(key);
    if (!v.is_array())
        fail();
    return v;
}

} // namespace zm::json
