#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace zm {

// SHA-256 of the bytes (32 bytes).
QByteArray sha256(QByteArrayView data);

// HMAC-SHA-256 of `data` under `key` (32 bytes).
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// A reusable HMAC-SHA-256 context for callers that compute many MACs in a row.
// Not for sharing between threads.
class HmacSha256 {
public:
    static constexpr int kSize = 32;

    HmacSha256();
    ~HmacSha256();
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;

    // Starts a new MAC under `key`.
    void init(QByteArrayView key);
    void update(QByteArrayView data);
    // Writes the 32-byte MAC to `out`; init must be called before the next use.
    void finish(unsigned char* out);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace zm
