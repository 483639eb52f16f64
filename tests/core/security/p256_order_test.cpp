/*
 * Checks p256InverseModOrder against OpenSSL's BN_mod_inverse over fixed edge values and 2000
 * random ones. Each value goes from hex to a BIGNUM, is reduced modulo the order n and is then
 * inverted both ways. Both results are compared as fixed-width hex, so a mismatch prints as two
 * readable strings.
 */
#include "core/security/p256_order.h"
#include "core/security/secure_random.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <QByteArray>
#include <QList>

#include <cstring>
#include <memory>

using namespace zm;

namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// BN_hex2bn allocates the number because it is given a null pointer; the returned Bn owns it and
// frees it.
Bn bn(const QByteArray& hex) {
    BIGNUM* value = nullptr;
    BN_hex2bn(&value, hex.constData());
    return Bn(value, BN_free);
}

// Pads with zero bytes on the left to the full width, so 1 becomes zeros followed by 01 and short
// numbers line up with long ones.
P256Scalar scalarOf(const BIGNUM* value) {
    P256Scalar out{};
    BN_bn2binpad(value, out.data(), static_cast<int>(out.size()));
    return out;
}

QByteArray hexOf(const P256Scalar& value) {
    return QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()))
        .toHex();
}

} // namespace

TEST(P256Order, InverseMatchesOpenSslAcrossTheRange) {
    const Bn order = bn("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    // The ends of the range, single bits, runs of ones across the 62-bit
    // limb boundaries, values next to n/2, and random values.
    QList<QByteArray> values{"1",
                             "2",
                             "3",
                             "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550",
                             "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254f",
                             "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8",
                             "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a9",
                             "8000000000000000000000000000000000000000000000000000000000000000",
                             "ffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
                             "3fffffffffffffff",
                             "4000000000000000",
                             "fffffffffffffffffffffffffffffff",
                             "1000000000000000000000000000000000000000000000000000000000000000"};
    // Whole hex digits are appended, so the exponent is rounded down to a multiple of four: bit 31
    // gives a 1 and seven zeros, which is 2^28.
    for (int bit = 0; bit < 256; bit += 31)
        values.append(QByteArray::number(1, 16) + QByteArray(bit / 4, '0'));
    for (int i = 0; i < 2000; ++i)
        values.append(systemRandom().bytes(32).toHex());

    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    Bn expected(BN_new(), BN_free);
    for (const QByteArray& hex : values) {
        Bn k = bn(hex);
        // A random 32-byte draw can be n or larger, so it is reduced first; zero has no inverse
        // and is skipped.
        BN_nnmod(k.get(), k.get(), order.get(), ctx.get());
        if (BN_is_zero(k.get()))
            continue;
        SCOPED_TRACE(hex.constData());
        ASSERT_TRUE(BN_mod_inverse(expected.get(), k.get(), order.get(), ctx.get()));
        EXPECT_EQ(hexOf(p256InverseModOrder(scalarOf(k.get()))), hexOf(scalarOf(expected.get())));
    }
}
