#pragma once

#include "core/errors/errors.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// The document type's members are compiled once, in json.cpp, instead of in
// every unit that handles a document: most of our units do, and in a debug
// build each would otherwise emit its own copy of about a thousand of them.
extern template class nlohmann::basic_json<nlohmann::ordered_map>;

namespace zm::json {

// Every document keeps its key order and number kinds.
using Json = nlohmann::ordered_json;

QString toQString(const std::string& utf8);
std::string toStd(const QString& text);

// Arrays and objects nested deeper than this make a text "not JSON" for
// every reader: copying, dumping and destroying a value recurse once per
// level, and the parser's ordered objects copy their members as they grow.
inline constexpr int kMaxDepth = 128;

// Parses UTF-8 JSON text; throws FormatError(message) when it is not JSON.
Json parse(const QByteArray& utf8, const QString& message);
// Parses; returns nullopt for text that is not JSON.
std::optional<Json> tryParse(const QByteArray& utf8);
// Compact UTF-8 text of a document.
QByteArray dump(const Json& value);

inline constexpr int kAnyLength = std::numeric_limits<int>::max();

bool isInteger(const Json& value); // integral kind; 3.0 is not an integer
bool isNumber(const Json& value);  // integral or floating kind, never a boolean

// Strict reading of one object. Every failure throws FormatError with the
// message given at construction, the user-facing text of the caller's rule.
class ObjectReader {
public:
    ObjectReader(const Json& value, QString message);

    const Json& value() const { return m_value; }
    const QString& message() const { return m_message; }
    [[noreturn]] void fail() const;

    bool has(std::string_view key) const;
    bool hasNonNull(std::string_view key) const;
    const Json& at(std::string_view key) const; // the member, which must exist

    // The object has exactly these keys (only where a rule asks for that:
    // readers of service data ignore members they do not know).
    const ObjectReader& requireExactKeys(std::initializer_list<std::string_view> keys) const;
    // Every key is in `required` or `optional`, and every required key is present.
    const ObjectReader& requireKeys(std::initializer_list<std::string_view> required,
                                    std::initializer_list<std::string_view> optional = {}) const;

    // A text member of minLength..maxLength UTF-16 code units.
    QString text(std::string_view key, int minLength = 0, int maxLength = kAnyLength) const;
    // As text, but missing or null gives nullopt.
    std::optional<QString> optionalText(std::string_view key, int minLength = 0,
                                        int maxLength = kAnyLength) const;
    qint64 integer(std::string_view key, qint64 min = std::numeric_limits<qint64>::min(),
                   qint64 max = std::numeric_limits<qint64>::max()) const;
    std::optional<qint64> optionalInteger(std::string_view key,
                                          qint64 min = std::numeric_limits<qint64>::min(),
                                          qint64 max = std::numeric_limits<qint64>::max()) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    const Json& object(std::string_view key) const;
    const Json& array(std::string_view key) const;

private:
    const Json& m_value;
    QString m_message;
};

// Checks a standalone value with the same rules.
QString requireText(const Json& value, const QString& message, int minLength = 0, int maxLength = kAnyLength);
qint64 requireInteger(const Json& value, const QString& message,
                      qint64 min = std::numeric_limits<qint64>::min(),
                      qint64 max = std::numeric_limits<qint64>::max());

} // namespace zm::json
