#pragma once

// The stand-in's commerce and account endpoints, apart from HTTP: a request
// as the server received it (already authenticated), and the reply the
// envelope carries. The server's registration turns these into routes.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zm::standin {

using Json = nlohmann::ordered_json;

struct ApiRequest {
    std::string method;
    std::string path; // as sent, percent escapes included, without query
    std::map<std::string, std::vector<std::string>> query;
    Json body; // null when the request had none
    std::string accountNo;
    std::string deviceId;
    std::optional<std::string> idempotencyKey;
    std::optional<std::string> ifNoneMatch;
};

struct ApiReply {
    int status = 200;
    Json data = Json::object();
    int code = 0; // error code when status is not 2xx
    std::string message;
    std::optional<std::string> etag;

    static ApiReply ok(Json data) {
        ApiReply r;
        r.data = std::move(data);
        return r;
    }
    static ApiReply error(int status, int code, std::string message) {
        ApiReply r;
        r.status = status;
        r.code = code;
        r.message = std::move(message);
        r.data = nullptr;
        return r;
    }
    static ApiReply notModified(std::string etag) {
        ApiReply r;
        r.status = 304;
        r.data = nullptr;
        r.etag = std::move(etag);
        return r;
    }
};

// "2024-05-01T08:00:00Z" of Unix seconds.
std::string isoUtc(std::int64_t seconds);
// "2024-05-01" of Unix seconds.
std::string utcDay(std::int64_t seconds);
// A path segment with its percent escapes decoded; nullopt when malformed.
std::optional<std::string> decodeSegment(const std::string& segment);
// "/v1/orders/ZM1/cancel" → {"v1", "orders", "ZM1", "cancel"}, each decoded.
std::optional<std::vector<std::string>> splitPath(const std::string& path);

// USDT amounts as integer micro-units, written without floating point.
std::optional<std::int64_t> parseMicros(const std::string& text);
// 9900000 → "9.90": at least two decimals, trailing zeros beyond them dropped.
std::string formatMicros(std::int64_t micros);

} // namespace zm::standin
