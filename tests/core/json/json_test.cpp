/*
 * Feeds the JSON reader texts at, just past and far past the nesting limit: beyond it tryParse
 * gives an empty result and parse throws FormatError.
 */
#include "core/json/json.h"

#include "tests/support/deep_json.h"

#include <gtest/gtest.h>

using namespace zm;

TEST(JsonReader, ADocumentNestedDeeperThanTheLimitIsNotJson) {
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // The deepest accepted deepJson argument is kMaxDepth - 1, one less than for nested, so
    // deepJson(n) counts as n + 1 levels.
    const QByteArray withinLimit[] = {
        nested(json::kMaxDepth),
        test::deepJson(json::kMaxDepth - 1),
        // Brackets inside texts are no nesting, also after an escaped quote.
        "[\"" + QByteArray(1000, '[') + "\"]",
        "[\"\\\"" + QByteArray(1000, '{') + "\", 1]",
    };
    for (const QByteArray& text : withinLimit)
        EXPECT_TRUE(json::tryParse(text)) << text.left(40).toStdString();

    const QByteArray beyond[] = {
        nested(json::kMaxDepth + 1), test::deepJson(json::kMaxDepth),     test::deepJson(100'000),
        QByteArray(200'000, '{'),    "{\"a\":" + QByteArray(40'000, '{'),
    };
    for (const QByteArray& text : beyond) {
        EXPECT_FALSE(json::tryParse(text)) << text.size();
        EXPECT_THROW(json::parse(text, QStringLiteral("无效")), FormatError);
    }
}
