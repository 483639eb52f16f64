#pragma once

#include "core/errors/errors.h"
#include "core/json/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zm::test {

using json::Json;

// A valid document with one member changed (nullopt removes it).
inline Json with(Json base, const std::string& key, std::optional<Json> value) {
    if (value)
        base[key] = *value;
    else
        base.erase(key);
    return base;
}

struct Mutation {
    std::string key;
    std::optional<Json> value; // nullopt: the key is removed
};

// Each mutation of `valid` must make `parse` throw FormatError with `message`.
template <typename Parse>
void expectEachRejected(const Json& valid, const std::vector<Mutation>& mutations, const QString& message,
                        Parse parse) {
    for (const auto& m : mutations) {
        const Json doc = with(valid, m.key, m.value);
        try {
            parse(doc);
            ADD_FAILURE() << "accepted " << doc.dump();
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), message) << doc.dump();
        }
    }
}

// Each mutation of `valid` must parse.
template <typename Parse>
void expectEachAccepted(const Json& valid, const std::vector<Mutation>& mutations, Parse parse) {
    for (const auto& m : mutations) {
        const Json doc = with(valid, m.key, m.value);
        EXPECT_NO_THROW(parse(doc)) << doc.dump();
    }
}

inline const Json kNull = Json(nullptr);

} // namespace zm::test
