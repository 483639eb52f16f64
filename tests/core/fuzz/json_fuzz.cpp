// The one JSON reader every outside document goes through: any text either
// parses or is refused, the throwing and the optional form agree, what parses
// dumps to compact text that reads back as the same document, and the strict
// member readers fail only with their FormatError.
#include "core/json/json.h"
#include "tests/support/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace zm;

namespace {

const QString kMessage = QStringLiteral("invalid");

template <typename Read> void readMember(Read read) {
    try {
        read();
    } catch (const FormatError& e) {
        fuzz::invariant(e.message() == kMessage, "a refusal with another message");
    }
}

void readMembers(const json::Json& object) {
    const json::ObjectReader reader(object, kMessage);
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        readMember([&] { reader.text(key); });
        readMember([&] { reader.optionalText(key, 1, 64); });
        readMember([&] { reader.integer(key, 0, 1000); });
        readMember([&] { reader.optionalInteger(key); });
        readMember([&] { reader.boolean(key); });
        readMember([&] { reader.optionalBoolean(key); });
        readMember([&] { reader.object(key); });
        readMember([&] { reader.array(key); });
    }
    readMember([&] { reader.requireKeys({"a"}, {"b"}); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto doc = json::tryParse(text);
    bool refused = false;
    try {
        json::parse(text, kMessage);
    } catch (const FormatError&) {
        refused = true;
    }
    fuzz::invariant(refused == !doc, "parse and tryParse agree");
    if (!doc)
        return 0;
    const QByteArray compact = json::dump(*doc);
    const auto again = json::tryParse(compact);
    fuzz::invariant(again && *again == *doc, "the compact text reads back as the same document");
    fuzz::invariant(json::dump(*again) == compact, "dumping is stable");
    if (doc->is_object())
        readMembers(*doc);
    return 0;
}
