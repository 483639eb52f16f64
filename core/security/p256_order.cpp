#include "core/security/p256_order.h"

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// The inverse by constant-time division steps (Bernstein and Yang, "Fast
// constant-time gcd computation and modular inversion"): a fixed number of
// steps on the low bits, applied to the full values 62 steps at a time.
// A power x^(n−2) needs about 300 full multiplications modulo n, which made
// it the largest single step of a signature.

namespace zm {
namespace {

using std::int64_t;
using std::uint64_t;

constexpr int kLimbBits = 62;
constexpr int64_t kLimbMask = (int64_t{1} << kLimbBits) - 1;
constexpr int kBatch = 62; // steps per matrix; its entries stay within ±2^62
// f = n and g = k below 2^256 reach g = 0 within ⌈(49·256 + 57)/17⌉ = 742 steps.
constexpr int kBatches = 12;
static_assert(kBatches * kBatch >= 742);

// A value Σ v[i]·2^(62·i): v[0..3] in [0, 2^62), v[4] signed.
using Signed62 = std::array<int64_t, 5>;

// From four 64-bit limbs, least significant first.
constexpr Signed62 toSigned62(const uint64_t (&a)[4]) {
    const auto limb = [](uint64_t value) { return static_cast<int64_t>(value) & kLimbMask; };
    return {limb(a[0]), limb((a[0] >> 62) | (a[1] << 2)), limb((a[1] >> 60) | (a[2] << 4)),
            limb((a[2] >> 58) | (a[3] << 6)), static_cast<int64_t>(a[3] >> 56)};
}

constexpr uint64_t kOrder64[4] = {0xF3B9CAC2FC632551u, 0xBCE6FAADA7179E84u, 0xFFFFFFFFFFFFFFFFu,
                                  0xFFFFFFFF00000000u};
constexpr Signed62 kOrder = toSigned62(kOrder64);

// A signed 128-bit accumulator.
class Wide {
public:
    void addProduct(int64_t a, int64_t b) {
#if defined(_MSC_VER) && !defined(__clang__)
        int64_t high = 0;
        const auto low = static_cast<uint64_t>(_mul128(a, b, &high));
        unsigned char carry = _addcarry_u64(0, m_low, low, &m_low);
        m_high += high + carry;
#else
        m_value += static_cast<Value>(a) * b;
#endif
    }
    void add(int64_t a) {
        addProduct(a, 1);
    }
    int64_t low62() const {
#if defined(_MSC_VER) && !defined(__clang__)
        return static_cast<int64_t>(m_low) & kLimbMask;
#else
        return static_cast<int64_t>(m_value) & kLimbMask;
#endif
    }
    // Drops the low 62 bits (arithmetic shift).
    void shift() {
#if defined(_MSC_VER) && !defined(__clang__)
        m_low = (m_low >> kLimbBits) | (static_cast<uint64_t>(m_high) << (64 - kLimbBits));
        m_high >>= kLimbBits;
#else
        m_value >>= kLimbBits;
#endif
    }
    int64_t value() const {
#if defined(_MSC_VER) && !defined(__clang__)
        return static_cast<int64_t>(m_low);
#else
        return static_cast<int64_t>(m_value);
#endif
    }

private:
#if defined(_MSC_VER) && !defined(__clang__)
    uint64_t m_low = 0;
    int64_t m_high = 0;
#else
    __extension__ using Value = __int128;
    Value m_value = 0;
#endif
};

// n⁻¹ mod 2^62 by Newton's iteration: an odd x is its own inverse modulo 8,
// and every step doubles the number of correct bits.
constexpr int64_t kOrderInverse62 = [] {
    const auto n0 = static_cast<uint64_t>(kOrder[0]);
    uint64_t x = n0;
    for (int i = 0; i < 5; ++i)
        x *= 2 - n0 * x;
    return static_cast<int64_t>(x) & kLimbMask;
}();
static_assert(((static_cast<uint64_t>(kOrder[0]) * static_cast<uint64_t>(kOrderInverse62)) &
               static_cast<uint64_t>(kLimbMask)) == 1);

// The transition of kBatch steps: 2^62·(f', g') = (u·f + v·g, q·f + r·g).
struct Matrix {
    int64_t u, v, q, r;
};

// kBatch division steps on the low 64 bits of f (odd) and g; delta moves on.
// No branch and no memory access depends on the values.
Matrix divisionSteps(int64_t& delta, uint64_t f, uint64_t g) {
    uint64_t u = 1, v = 0, q = 0, r = 1;
    auto d = static_cast<uint64_t>(delta);
    for (int i = 0; i < kBatch; ++i) {
        // When delta > 0 and g is odd: (f, g, delta) becomes (g, −f, −delta).
        const uint64_t positive = static_cast<uint64_t>(static_cast<int64_t>(0 - d) >> 63);
        const uint64_t swap = positive & (0 - (g & 1));
        uint64_t t = (f ^ g) & swap;
        f ^= t;
        g ^= t;
        g = (g ^ swap) - swap;
        t = (u ^ q) & swap;
        u ^= t;
        q ^= t;
        q = (q ^ swap) - swap;
        t = (v ^ r) & swap;
        v ^= t;
        r ^= t;
        r = (r ^ swap) - swap;
        d = (d ^ swap) - swap;
        // Then g becomes (g + (g mod 2)·f) / 2 and delta 1 + delta.
        const uint64_t odd = 0 - (g & 1);
        g += f & odd;
        q += u & odd;
        r += v & odd;
        g >>= 1;
        u <<= 1;
        v <<= 1;
        d += 1;
    }
    delta = static_cast<int64_t>(d);
    return {static_cast<int64_t>(u), static_cast<int64_t>(v), static_cast<int64_t>(q),
            static_cast<int64_t>(r)};
}

// (f, g) = (u·f + v·g, q·f + r·g) / 2^62, exact by the choice of the matrix.
void updateFg(Signed62& f, Signed62& g, const Matrix& m) {
    Wide cf;
    Wide cg;
    cf.addProduct(m.u, f[0]);
    cf.addProduct(m.v, g[0]);
    cg.addProduct(m.q, f[0]);
    cg.addProduct(m.r, g[0]);
    cf.shift();
    cg.shift();
    for (std::size_t i = 1; i < 5; ++i) {
        cf.addProduct(m.u, f[i]);
        cf.addProduct(m.v, g[i]);
        cg.addProduct(m.q, f[i]);
        cg.addProduct(m.r, g[i]);
        f[i - 1] = cf.low62();
        g[i - 1] = cg.low62();
        cf.shift();
        cg.shift();
    }
    f[4] = cf.value();
    g[4] = cg.value();
}

// x − n when x ≥ n, else x, for x in (−n, 2n); the result is in (−n, n).
void reduceOnce(Signed62& x) {
    Signed62 less{};
    Wide carry;
    for (std::size_t i = 0; i < 4; ++i) {
        carry.add(x[i]);
        carry.add(-kOrder[i]);
        less[i] = carry.low62();
        carry.shift();
    }
    carry.add(x[4]);
    carry.add(-kOrder[4]);
    less[4] = carry.value();
    const int64_t keep = less[4] >> 63; // all ones when x − n < 0
    for (std::size_t i = 0; i < 5; ++i)
        x[i] = (x[i] & keep) | (less[i] & ~keep);
}

// m in [0, 2^62) with low + m·n ≡ 0 (mod 2^62).
int64_t multipleOfOrder(int64_t low) {
    const uint64_t product = static_cast<uint64_t>(low) * static_cast<uint64_t>(kOrderInverse62);
    return static_cast<int64_t>(0 - product) & kLimbMask;
}

// (d, e) = (u·d + v·e, q·d + r·e) / 2^62 mod n, for d and e in (−n, n),
// staying in (−n, n): a multiple of n below 2^62·n makes the sums divisible.
void updateDe(Signed62& d, Signed62& e, const Matrix& m) {
    Wide cd;
    Wide ce;
    cd.addProduct(m.u, d[0]);
    cd.addProduct(m.v, e[0]);
    ce.addProduct(m.q, d[0]);
    ce.addProduct(m.r, e[0]);
    const int64_t md = multipleOfOrder(cd.low62());
    const int64_t me = multipleOfOrder(ce.low62());
    cd.addProduct(md, kOrder[0]);
    ce.addProduct(me, kOrder[0]);
    cd.shift();
    ce.shift();
    for (std::size_t i = 1; i < 5; ++i) {
        cd.addProduct(m.u, d[i]);
        cd.addProduct(m.v, e[i]);
        cd.addProduct(md, kOrder[i]);
        ce.addProduct(m.q, d[i]);
        ce.addProduct(m.r, e[i]);
        ce.addProduct(me, kOrder[i]);
        d[i - 1] = cd.low62();
        e[i - 1] = ce.low62();
        cd.shift();
        ce.shift();
    }
    d[4] = cd.value();
    e[4] = ce.value();
    reduceOnce(d);
    reduceOnce(e);
}

} // namespace

P256Scalar p256InverseModOrder(const P256Scalar& k) {
    uint64_t a[4] = {};
    for (std::size_t i = 0; i < 32; ++i)
        a[3 - i / 8] = (a[3 - i / 8] << 8) | k[i];
    Signed62 g = toSigned62(a);

    // Invariants: f ≡ d·k and g ≡ e·k (mod n); at the end g = 0, f = ±1.
    Signed62 f = kOrder;
    Signed62 d{};
    Signed62 e{1, 0, 0, 0, 0};
    int64_t delta = 1;
    for (int batch = 0; batch < kBatches; ++batch) {
        const auto lowF = static_cast<uint64_t>(f[0]) | (static_cast<uint64_t>(f[1]) << kLimbBits);
        const auto lowG = static_cast<uint64_t>(g[0]) | (static_cast<uint64_t>(g[1]) << kLimbBits);
        const Matrix m = divisionSteps(delta, lowF, lowG);
        updateFg(f, g, m);
        updateDe(d, e, m);
    }

    // k⁻¹ = ±d: negate when f = −1, then add n when negative.
    const int64_t negate = f[4] >> 63;
    Wide carry;
    for (std::size_t i = 0; i < 4; ++i) {
        carry.add((d[i] ^ negate) - negate);
        d[i] = carry.low62();
        carry.shift();
    }
    carry.add((d[4] ^ negate) - negate);
    d[4] = carry.value();
    const int64_t negative = d[4] >> 63;
    Wide sum;
    for (std::size_t i = 0; i < 5; ++i) {
        sum.add(d[i]);
        sum.add(kOrder[i] & negative);
        d[i] = i < 4 ? sum.low62() : sum.value();
        sum.shift();
    }

    const auto bits = [&d](std::size_t i) { return static_cast<uint64_t>(d[i]); };
    a[0] = bits(0) | (bits(1) << 62);
    a[1] = (bits(1) >> 2) | (bits(2) << 60);
    a[2] = (bits(2) >> 4) | (bits(3) << 58);
    a[3] = (bits(3) >> 6) | (bits(4) << 56);
    P256Scalar out{};
    for (std::size_t i = 0; i < 32; ++i)
        out[i] = static_cast<unsigned char>(a[3 - i / 8] >> (8 * (7 - i % 8)));
    for (Signed62* value : {&f, &g, &d, &e})
        OPENSSL_cleanse(value->data(), sizeof *value);
    OPENSSL_cleanse(a, sizeof a);
    return out;
}

} // namespace zm
