/*
 * Small inline helpers for the endpoint code: a day length in seconds, a typed lookup in a request
 * body, and cut-to-size list replies. The pointer textOf returns points into the body it was
 * given, so that body must outlive it.
 */
#pragma once

#include "tools/service-standin/commerce/commerce_api.h"

namespace zm::standin {

inline constexpr std::int64_t kDay = 86400;

// The text member of a JSON body, or nullptr.
inline const std::string* textOf(const Json& body, const char* key) {
    if (!body.is_object())
        return nullptr;
    const auto it = body.find(key);
    return it == body.end() || !it->is_string() ? nullptr : &it->get_ref<const std::string&>();
}

// One page of `items` for a request with "limit" (1..50, default 20) and an
// optional "cursor" this function handed out before.
template <typename T, typename ToJson>
ApiReply pageOf(const std::vector<T>& items, const ApiRequest& request, ToJson toJson) {
    // With 24 items and no parameters, the first page holds items 0 to 19 and hands out "pg1.20";
    // that cursor yields items 20 to 23 and a null next_cursor.
    std::size_t limit = 20;
    std::size_t offset = 0;
    const auto first = [&](const char* key) -> const std::string* {
        const auto it = request.query.find(key);
        return it == request.query.end() || it->second.size() != 1 ? nullptr : &it->second.front();
    };
    if (const auto* text = first("limit")) {
        const long n = std::strtol(text->c_str(), nullptr, 10);
        if (n < 1 || n > 50)
            return ApiReply::error(422, 42200, "limit 无效");
        limit = static_cast<std::size_t>(n);
    }
    // A repeated cursor is refused, while a repeated limit falls back to 20. An offset past the
    // end gives an empty last page.
    if (request.query.count("cursor")) {
        const auto* cursor = first("cursor");
        if (!cursor || cursor->size() < 4 || cursor->rfind("pg1.", 0) != 0)
            return ApiReply::error(422, 42200, "cursor 无效");
        offset = static_cast<std::size_t>(std::strtoul(cursor->c_str() + 4, nullptr, 10));
    }
    Json list = Json::array();
    for (std::size_t i = offset; i < items.size() && i < offset + limit; ++i)
        list.push_back(toJson(items[i]));
    Json data = {{"items", list}};
    if (offset + limit < items.size())
        data["next_cursor"] = "pg1." + std::to_string(offset + limit);
    else
        data["next_cursor"] = nullptr;
    return ApiReply::ok(data);
}

} // namespace zm::standin
