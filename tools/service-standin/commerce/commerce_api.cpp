/*
 * Converts between the text seen on the wire and the values the endpoints work with: Unix seconds
 * to UTC text, request paths to decoded segments, and decimal amounts to integer micro-units and
 * back. The functions keep no state. Malformed paths and amounts come back as nullopt, so callers
 * must test the result before using it.
 */
#include "tools/service-standin/commerce/commerce_api.h"

#include <cstdio>
#include <ctime>

namespace zm::standin {

std::string isoUtc(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string utcDay(std::int64_t seconds) {
    return isoUtc(seconds).substr(0, 10);
}

std::optional<std::string> decodeSegment(const std::string& segment) {
    std::string out;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        const char c = segment[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // Both hex digits must follow the percent sign: "a%41" becomes "aA", while "a%4" is
        // refused.
        if (i + 2 >= segment.size())
            return std::nullopt;
        const auto hex = [](char h) -> int {
            if (h >= '0' && h <= '9')
                return h - '0';
            if (h >= 'A' && h <= 'F')
                return h - 'A' + 10;
            if (h >= 'a' && h <= 'f')
                return h - 'a' + 10;
            return -1;
        };
        const int hi = hex(segment[i + 1]);
        const int lo = hex(segment[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<std::vector<std::string>> splitPath(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 1;
    // Splitting comes before decoding, so an escaped slash stays inside its segment. The <= lets a
    // trailing slash produce an empty last segment: "/v1/" gives {"v1", ""}.
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        const std::string raw =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto decoded = decodeSegment(raw);
        if (!decoded)
            return std::nullopt;
        parts.push_back(*decoded);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::optional<std::int64_t> parseMicros(const std::string& text) {
    std::int64_t whole = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    const std::size_t digitsStart = i;
    // Twelve digits at most keep whole * 1'000'000 within 64 bits. A thirteenth digit stays unread
    // and fails the end-of-text check below, as does a seventh decimal.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digitsStart < 12)
        whole = whole * 10 + (text[i++] - '0');
    if (i == digitsStart)
        return std::nullopt;
    std::int64_t fraction = 0;
    int places = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && places < 6) {
            fraction = fraction * 10 + (text[i++] - '0');
            ++places;
        }
        if (places == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    // Scales a short fraction up to six places: "9.9" has fraction 9 and one place, so it grows to
    // 900000 and the result is 9900000.
    for (; places < 6; ++places)
        fraction *= 10;
    const std::int64_t micros = whole * 1'000'000 + fraction;
    return negative ? -micros : micros;
}

std::string formatMicros(std::int64_t micros) {
    // The sign is printed separately because a whole part of zero cannot carry it: -250000 becomes
    // "-0.25".
    const bool negative = micros < 0;
    const std::int64_t magnitude = negative ? -micros : micros;
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%06lld", negative ? "-" : "",
                  static_cast<long long>(magnitude / 1'000'000),
                  static_cast<long long>(magnitude % 1'000'000));
    std::string out = text;
    // Stops once the point is third from the end: "4.500000" shrinks to "4.50", and "9.904100" to
    // "9.9041".
    while (out.size() > 3 && out.back() == '0' && out[out.size() - 3] != '.')
        out.pop_back();
    return out;
}

} // namespace zm::standin
