/*
 * Holds a P-256 private key and makes deterministic ECDSA signatures with it. fromHex fills a
 * 32-byte scalar and passes it to fromBytes, which checks its range and builds an Impl; that
 * derives the public point and the key's Montgomery form once. Impl::sign takes nonces from
 * NonceGenerator and computes r and s, which P256Key::sign wraps in DER. The scratch numbers and
 * the HMAC context belong to the Impl and change with each signature, so one key must not sign on
 * two threads at once, even though signRaw is const.
 */
#include "core/security/p256_key.h"

#include "core/security/hashing.h"
#include "core/security/p256_order.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace zm {
namespace {

constexpr int kScalarSize = 32;
// A form byte, then x and y: 65 bytes.
constexpr int kPointSize = 1 + 2 * kScalarSize;

// SEQUENCE, AlgorithmIdentifier { id-ecPublicKey, prime256v1 }, BIT STRING of
// 66 bytes with no spare bits; the uncompressed point follows.
constexpr unsigned char kSpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48,
                                         0xCE, 0x3D, 0x02, 0x01, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                         0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

using Scalar = P256Scalar;

[[noreturn]] void fail() {
    throw std::runtime_error("P-256 operation failed");
}

void check(int ok) {
    if (ok != 1)
        fail();
}

template <typename T> T* checked(T* value) {
    if (!value)
        fail();
    return value;
}

// For numbers that reveal the key or a nonce: the flag asks OpenSSL for its constant-time routines
// where it has a choice.
BIGNUM* newSecret() {
    BIGNUM* value = checked(BN_new());
    BN_set_flags(value, BN_FLG_CONSTTIME);
    return value;
}

// The group and the values every signature needs, built once.
struct Group {
    EC_GROUP* group = nullptr;
    BIGNUM* order = nullptr;
    BN_MONT_CTX* mont = nullptr; // Montgomery arithmetic modulo the order
    Scalar orderBytes{};

    Group() {
        BN_CTX* ctx = checked(BN_CTX_new());
        group = checked(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
        order = checked(BN_dup(EC_GROUP_get0_order(group)));
        mont = checked(BN_MONT_CTX_new());
        check(BN_MONT_CTX_set(mont, order, ctx));
        check(BN_bn2binpad(order, orderBytes.data(), kScalarSize) == kScalarSize ? 1 : 0);
        BN_CTX_free(ctx);
    }
};

// Built on first use, and only once even if several threads get here together.
const Group& p256() {
    static const Group group;
    return group;
}

// 1 when 0 < a < n, else 0, without branches on the bytes of a.
unsigned isValidScalar(const unsigned char* a) {
    const auto& n = p256().orderBytes;
    unsigned borrow = 0;
    unsigned any = 0;
    for (int i = kScalarSize - 1; i >= 0; --i) {
        // Subtracts n from a, starting at the last, least significant byte. A negative difference
        // wraps and sets bit 8: 5 - 7 gives 0xFFFFFFFE, so the borrow is 1. A borrow left after
        // the first byte means a < n.
        const unsigned diff = unsigned{a[i]} - unsigned{n[static_cast<std::size_t>(i)]} - borrow;
        borrow = (diff >> 8) & 1u;
        any |= a[i];
    }
    // `any` is zero only for a = 0: (0 + 255) >> 8 is 0, while (1 + 255) >> 8 is 1.
    return borrow & ((any + 0xFFu) >> 8);
}

// All ones when lo <= x <= hi, else zero.
int inRange(int x, int lo, int hi) {
    // Both differences are negative only inside the range, and the shift spreads the sign bit. For
    // '5' in '0'..'9' they are -6 and -5, giving -1; for ':' they are -11 and 0, giving 0.
    return ((lo - 1 - x) & (x - hi - 1)) >> 31;
}

// Value of a hexadecimal digit, or -1.
int hexValue(char16_t c) {
    const int x = c;
    const int decimal = inRange(x, '0', '9');
    const int lower = inRange(x, 'a', 'f');
    const int upper = inRange(x, 'A', 'F');
    // At most one mask is set, so the other terms vanish: 'b' gives 98 - 97 + 10 = 11.
    const int value = (decimal & (x - '0')) | (lower & (x - 'a' + 10)) | (upper & (x - 'A' + 10));
    const int valid = decimal | lower | upper;
    return (value & valid) | ~valid;
}

char hexDigit(unsigned nibble) {
    // '0'..'9' then 'a'..'f', chosen by mask rather than a branch.
    const unsigned letter = 0u - ((9u - nibble) >> 31);
    // For 11, 9 - 11 wraps, the mask is all ones and 11 + 48 + 39 = 98 is 'b'. For 7 the mask is
    // zero and 55 is '7'.
    return static_cast<char>(nibble + '0' + (letter & static_cast<unsigned>('a' - '0' - 10)));
}

// The RFC 6979 nonce generator with HMAC-SHA-256, for a 256-bit order and a
// 256-bit digest (one HMAC block per candidate).
class NonceGenerator {
public:
    NonceGenerator(HmacSha256& mac, const Scalar& key, const Scalar& digest)
        : m_mac(mac) {
        m_v.fill(0x01);
        m_k.fill(0x00);
        // The second round starts from the K and V that the first one leaves, so the two calls
        // can't be swapped.
        seed(0x00, key, digest);
        seed(0x01, key, digest);
    }
    ~NonceGenerator() {
        OPENSSL_cleanse(m_k.data(), m_k.size());
        OPENSSL_cleanse(m_v.data(), m_v.size());
    }
    NonceGenerator(const NonceGenerator&) = delete;
    NonceGenerator& operator=(const NonceGenerator&) = delete;

    // Writes the next candidate k with 0 < k < n. Every call after the first
    // moves the generator on, as after a rejected k or a zero r or s.
    void next(Scalar& k) {
        for (;;) {
            // The flag is set before the range check, so a candidate refused here takes the same
            // update step as one refused by the caller.
            if (m_used) {
                mac(m_k, m_v, 0x00);
                mac(m_v, m_v);
            }
            m_used = true;
            mac(m_v, m_v);
            k = m_v;
            if (isValidScalar(k.data()))
                return;
        }
    }

private:
    void seed(unsigned char separator, const Scalar& key, const Scalar& digest) {
        m_mac.init(view(m_k));
        m_mac.update(view(m_v));
        m_mac.update(QByteArrayView(&separator, 1));
        m_mac.update(view(key));
        m_mac.update(view(digest));
        m_mac.finish(m_k.data());
        mac(m_v, m_v);
    }

    // out = HMAC_K(in) or HMAC_K(in ‖ separator).
    void mac(Scalar& out, const Scalar& in, int separator = -1) {
        m_mac.init(view(m_k));
        m_mac.update(view(in));
        if (separator >= 0) {
            const auto byte = static_cast<unsigned char>(separator);
            m_mac.update(QByteArrayView(&byte, 1));
        }
        // `out` may be the same array as `in`, since the input has been taken in before this
        // writes.
        m_mac.finish(out.data());
    }

    static QByteArrayView view(const Scalar& value) { return QByteArrayView(value.data(), kScalarSize); }

    HmacSha256& m_mac;
    Scalar m_k{};
    Scalar m_v{};
    bool m_used = false;
};

QByteArray derInteger(QByteArrayView value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    qsizetype start = 0;
    // DER wants the shortest signed form. A zero byte goes only if the next one is below 0x80: 00
    // 00 7F becomes 7F, but 00 80 stays, as 80 alone would read as negative. The last byte is kept
    // even when it is zero; `value` must not be empty.
    while (value.size() - start >= 2 && bytes[start] == 0x00 && bytes[start + 1] < 0x80)
        ++start;
    const bool pad = bytes[start] >= 0x80;
    const qsizetype length = value.size() - start + (pad ? 1 : 0);
    QByteArray out;
    out.reserve(2 + length);
    out.append('\x02');
    out.append(static_cast<char>(length));
    if (pad)
        out.append('\x00');
    out.append(value.sliced(start));
    return out;
}

} // namespace

struct P256Key::Impl {
    Scalar d{};
    BIGNUM* dValue = newSecret();
    BIGNUM* dMontMont = newSecret(); // d·R² mod n: one Montgomery product with r gives d·r·R
    QByteArray point;
    BN_CTX* ctx = checked(BN_CTX_new());
    EC_POINT* kG = checked(EC_POINT_new(p256().group));
    HmacSha256 mac;
    // Scratch of every signature; the secret ones are wiped after each use.
    BIGNUM* e = checked(BN_new());
    BIGNUM* eMont = checked(BN_new());
    BIGNUM* x = checked(BN_new());
    BIGNUM* r = checked(BN_new());
    BIGNUM* s = checked(BN_new());
    BIGNUM* k = newSecret();
    BIGNUM* kInverse = newSecret();
    BIGNUM* drMont = newSecret();
    BIGNUM* sumMont = newSecret();

    explicit Impl(const Scalar& scalar)
        : d(scalar) {
        const Group& g = p256();
        check(BN_bin2bn(d.data(), kScalarSize, dValue) ? 1 : 0);
        // Each conversion multiplies by R: the first gives d·R, the second d·R².
        check(BN_to_montgomery(dMontMont, dValue, g.mont, ctx));
        check(BN_to_montgomery(dMontMont, dMontMont, g.mont, ctx));

        EC_POINT* q = checked(EC_POINT_new(g.group));
        // With no second point given, this is d·G, the public key.
        const int ok = EC_POINT_mul(g.group, q, dValue, nullptr, nullptr, ctx);
        point.resize(kPointSize);
        // A failed multiplication counts as 0 bytes written, so `q` is freed before the check
        // below throws.
        const size_t written =
            ok == 1 ? EC_POINT_point2oct(g.group, q, POINT_CONVERSION_UNCOMPRESSED,
                                         reinterpret_cast<unsigned char*>(point.data()), kPointSize, ctx)
                    : 0;
        EC_POINT_free(q);
        check(written == kPointSize ? 1 : 0);
    }

    ~Impl() {
        OPENSSL_cleanse(d.data(), d.size());
        for (BIGNUM* value : {dValue, dMontMont, k, kInverse, drMont, sumMont})
            BN_clear_free(value);
        for (BIGNUM* value : {e, eMont, x, r, s})
            BN_free(value);
        EC_POINT_free(kG);
        BN_CTX_free(ctx);
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void wipeScratch() {
        for (BIGNUM* value : {k, kInverse, drMont, sumMont})
            BN_clear(value);
    }

    Signature sign(QByteArrayView digest) {
        if (digest.size() != kScalarSize)
            throw std::invalid_argument("a P-256 signature needs a 32-byte digest");
        // Wipes on every way out, including a throw from one of the checks.
        struct Wipe {
            Impl& impl;
            ~Wipe() { impl.wipeScratch(); }
        } wipe{*this};
        const Group& g = p256();

        // e is public; reducing it once below n is bits2octets of the digest.
        check(BN_bin2bn(reinterpret_cast<const unsigned char*>(digest.data()), kScalarSize, e) ? 1 : 0);
        // One subtraction is enough: e has at most 256 bits and n is above 2^255, so e < 2n.
        if (BN_cmp(e, g.order) >= 0)
            check(BN_sub(e, e, g.order));
        Scalar reduced{};
        check(BN_bn2binpad(e, reduced.data(), kScalarSize) == kScalarSize ? 1 : 0);
        check(BN_to_montgomery(eMont, e, g.mont, ctx));

        // Only the key and the reduced digest go in, so the same pair gives the same signature and
        // no random source is needed.
        NonceGenerator nonces(mac, d, reduced);
        Scalar candidate{};
        Scalar inverse{};
        struct WipeNonce {
            Scalar& candidate;
            Scalar& inverse;
            ~WipeNonce() {
                OPENSSL_cleanse(candidate.data(), candidate.size());
                OPENSSL_cleanse(inverse.data(), inverse.size());
            }
        } wipeNonce{candidate, inverse};
        for (;;) {
            nonces.next(candidate);
            check(BN_bin2bn(candidate.data(), kScalarSize, k) ? 1 : 0);

            check(EC_POINT_mul(g.group, kG, k, nullptr, nullptr, ctx));
            check(EC_POINT_get_affine_coordinates(g.group, kG, x, nullptr, ctx));
            // x is reduced modulo the field prime, which is larger than n, so it may still be n or
            // more.
            check(BN_nnmod(r, x, g.order, ctx));
            if (BN_is_zero(r))
                continue;

            check(BN_mod_mul_montgomery(drMont, dMontMont, r, g.mont, ctx)); // d·r·R
            // The quick addition needs both terms already below n, which the Montgomery results
            // are.
            check(BN_mod_add_quick(sumMont, eMont, drMont, g.order));        // (e + d·r)·R
            inverse = p256InverseModOrder(candidate);
            check(BN_bin2bn(inverse.data(), kScalarSize, kInverse) ? 1 : 0); // k⁻¹
            // kInverse is in plain form, so the R⁻¹ of this product cancels the R in sumMont and s
            // needs no conversion back.
            check(BN_mod_mul_montgomery(s, kInverse, sumMont, g.mont, ctx)); // k⁻¹·(e + d·r)
            if (BN_is_zero(s))
                continue;

            Signature out{QByteArray(kScalarSize, Qt::Uninitialized),
                          QByteArray(kScalarSize, Qt::Uninitialized)};
            // Padding keeps leading zero bytes, as ecdsaDerSignature accepts only 32-byte
            // integers.
            check(BN_bn2binpad(r, reinterpret_cast<unsigned char*>(out.r.data()), kScalarSize) == kScalarSize
                      ? 1
                      : 0);
            check(BN_bn2binpad(s, reinterpret_cast<unsigned char*>(out.s.data()), kScalarSize) == kScalarSize
                      ? 1
                      : 0);
            return out;
        }
    }
};

P256Key::P256Key(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl)) {}
// A moved-from key has no Impl; it may only be destroyed or assigned to, as the other methods
// dereference it.
P256Key::P256Key(P256Key&&) noexcept = default;
P256Key& P256Key::operator=(P256Key&&) noexcept = default;
P256Key::~P256Key() = default;

std::optional<P256Key> P256Key::fromBytes(QByteArrayView bigEndian) {
    if (bigEndian.size() != kScalarSize)
        return std::nullopt;
    Scalar scalar{};
    std::memcpy(scalar.data(), bigEndian.data(), kScalarSize);
    std::optional<P256Key> key;
    // Zero and values from n upwards leave `key` empty, so an Impl exists only for a usable
    // scalar.
    if (isValidScalar(scalar.data()))
        key.emplace(P256Key(std::make_unique<Impl>(scalar)));
    OPENSSL_cleanse(scalar.data(), scalar.size());
    return key;
}

std::optional<P256Key> P256Key::fromHex(QStringView hex) {
    qsizetype start = 0;
    // Leading zeros don't count towards the 64-digit limit. "0" leaves no digits and a zero
    // scalar, which fromBytes refuses.
    while (start < hex.size() && hex[start] == u'0')
        ++start;
    const qsizetype digits = hex.size() - start;
    if (hex.isEmpty() || digits > 2 * kScalarSize)
        return std::nullopt;
    Scalar scalar{};
    int invalid = 0;
    for (qsizetype i = 0; i < digits; ++i) {
        const int value = hexValue(hex[hex.size() - 1 - i].unicode());
        // A bad digit is -1, and its sign bit survives the OR. The loop still runs to the end; the
        // result is dropped afterwards.
        invalid |= value;
        const auto byte = static_cast<std::size_t>(kScalarSize - 1 - i / 2);
        // Fills from the right, two digits a byte: for "1a3", 3 and a go to the low and high half
        // of byte 31 and 1 to the low half of byte 30, giving 01 A3.
        scalar[byte] = static_cast<unsigned char>(scalar[byte] | ((value & 0x0F) << (i % 2 ? 4 : 0)));
    }
    std::optional<P256Key> key;
    if (invalid >= 0)
        key = fromBytes(QByteArrayView(scalar.data(), kScalarSize));
    OPENSSL_cleanse(scalar.data(), scalar.size());
    return key;
}

QString P256Key::toHex() const {
    QString out(2 * kScalarSize, Qt::Uninitialized);
    for (int i = 0; i < kScalarSize; ++i) {
        const unsigned byte = m_impl->d[static_cast<std::size_t>(i)];
        out[2 * i] = QLatin1Char(hexDigit(byte >> 4));
        out[2 * i + 1] = QLatin1Char(hexDigit(byte & 0x0F));
    }
    qsizetype start = 0;
    // Stops before the last digit, so the text can't become empty. Bytes ending in 01 A3 after
    // zeros give "1a3", which fromHex pads again.
    while (start < out.size() - 1 && out[start] == u'0')
        ++start;
    out.remove(0, start);
    return out;
}

const QByteArray& P256Key::publicPoint() const {
    return m_impl->point;
}

QByteArray P256Key::spki() const {
    // 26 prefix bytes and the 65-byte point make 91. The lengths in the prefix are constants, so
    // it fits only a point of that size.
    QByteArray out(reinterpret_cast<const char*>(kSpkiPrefix), sizeof(kSpkiPrefix));
    out.append(m_impl->point);
    return out;
}

P256Key::Signature P256Key::signRaw(QByteArrayView digest) const {
    return m_impl->sign(digest);
}

QByteArray P256Key::sign(QByteArrayView digest) const {
    const Signature signature = signRaw(digest);
    return ecdsaDerSignature(signature.r, signature.s);
}

QByteArray ecdsaDerSignature(QByteArrayView r, QByteArrayView s) {
    if (r.size() != kScalarSize || s.size() != kScalarSize)
        throw std::invalid_argument("signature integers must be 32 bytes");
    const QByteArray body = derInteger(r) + derInteger(s);
    QByteArray out;
    out.reserve(2 + body.size());
    out.append('\x30');
    // Each integer takes at most 2 + 33 bytes, so the body has at most 70 and its length fits the
    // one-byte form, which ends at 127.
    out.append(static_cast<char>(body.size()));
    out.append(body);
    return out;
}

} // namespace zm
