// OpenSSL's EC_KEY verification is deprecated in 3.0 but is the reference
// these signatures must pass.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "core/security/hashing.h"
#include "core/security/p256_key.h"
#include "core/security/secure_random.h"
#include "tests/core/security/p256_vectors.h"

#include <gtest/gtest.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QList>

#include <memory>
#include <stdexcept>

using namespace zm;
using test::kRfcKey;
using test::kSpkiPrefix;

namespace {

// An uncompressed point: the byte 04, then 32 bytes each for X and Y, 65 in all.
const QByteArray kRfcPoint =
    QByteArray::fromHex("04"
                        "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
                        "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299");
// The order of the P-256 group, the smallest positive scalar that is not a valid key. It also
// serves as a digest that reduces to zero.
const char* const kOrderHex = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Verifies a DER signature of a digest with OpenSSL against the key in an
// SPKI, insisting that the encoding is the canonical DER OpenSSL writes.
bool openSslVerifies(const QByteArray& spki, const QByteArray& digest, const QByteArray& der) {
    // The d2i functions move the pointer they are given past what they read, so they get a copy of
    // it.
    const auto* spkiBytes = reinterpret_cast<const unsigned char*>(spki.constData());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(d2i_PUBKEY(nullptr, &spkiBytes, spki.size()),
                                                             EVP_PKEY_free);
    if (!pkey)
        return false;
    // get1 hands out a reference of its own, which has to be freed apart from the one pkey holds.
    std::unique_ptr<EC_KEY, decltype(&EC_KEY_free)> ec(EVP_PKEY_get1_EC_KEY(pkey.get()), EC_KEY_free);
    const auto* derBytes = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &derBytes, der.size()),
                                                              ECDSA_SIG_free);
    if (!ec || !sig)
        return false;
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer, which then has to be released with
    // OPENSSL_free. On failure the length is not positive, so the size comparison is false and the
    // buffer is not read.
    unsigned char* reencoded = nullptr;
    const int length = i2d_ECDSA_SIG(sig.get(), &reencoded);
    const bool canonical =
        length == der.size() && QByteArray(reinterpret_cast<char*>(reencoded), length) == der;
    OPENSSL_free(reencoded);
    // The result is 1 for a valid signature, 0 for an invalid one and -1 for an error. Testing for
    // plain truth would count the error as valid.
    return canonical && ECDSA_do_verify(reinterpret_cast<const unsigned char*>(digest.constData()),
                                        static_cast<int>(digest.size()), sig.get(), ec.get()) == 1;
}

// Draws again when the 32 bytes are zero or not below the order. That happens about once in 2^32
// draws, so the loop practically ends at its first pass.
P256Key randomKey() {
    for (;;) {
        if (auto key = P256Key::fromBytes(systemRandom().bytes(32)))
            return std::move(*key);
    }
}

} // namespace

TEST(P256Key, MatchesTheRfc6979Vectors) {
    const auto key = P256Key::fromHex(kRfcKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->publicPoint(), kRfcPoint);
    EXPECT_EQ(key->spki(), kSpkiPrefix + kRfcPoint);
    // 65 bytes of point after a prefix of 26.
    EXPECT_EQ(key->spki().size(), 91);

    // The digest is signed as given, so the vectors' messages are hashed here.
    const struct {
        const char* message;
        const char* r;
        const char* s;
        const char* der;
    } cases[] = {
        {"sample", "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716",
         "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8",
         "3046022100efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
         "022100f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
        {"test", "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367",
         "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083",
         "3045022100f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367"
         "0220019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const QByteArray digest = sha256(c.message);
        // The signature's secret number is derived from key and digest instead of being drawn at
        // random, which is why r and s can be compared with fixed values.
        const P256Key::Signature signature = key->signRaw(digest);
        EXPECT_EQ(signature.r.toHex(), c.r);
        EXPECT_EQ(signature.s.toHex(), c.s);
        // In the first case r and s both have their top bit set, so each takes 33 bytes and the
        // sequence holds 2 * (2 + 33) = 70 = 0x46. In the second s starts with 01 and needs 32,
        // which gives 69 = 0x45.
        EXPECT_EQ(key->sign(digest).toHex(), c.der);
    }
}

TEST(P256Key, SignaturesOfRandomKeysAndDigestsVerifyWithOpenSsl) {
    // Digests at and above the order exercise the reduction of e.
    QList<QByteArray> digests{QByteArray(32, '\0'), QByteArray(32, '\xff'), hex(kOrderHex)};
    for (int i = 0; i < 60; ++i)
        digests.append(systemRandom().bytes(32));
    for (const QByteArray& digest : digests) {
        // Every digest gets a new key, so the 63 rounds also vary the public point and its
        // encoding.
        const P256Key key = randomKey();
        const QByteArray der = key.sign(digest);
        ASSERT_TRUE(openSslVerifies(key.spki(), digest, der)) << digest.toHex().constData();
        EXPECT_EQ(key.sign(digest), der); // deterministic

        QByteArray other = digest;
        // Flipping a single bit must break the signature; otherwise a check that accepts
        // everything would pass the assertion above.
        other[31] = static_cast<char>(other[31] ^ 1);
        EXPECT_FALSE(openSslVerifies(key.spki(), other, der));
    }
}

TEST(P256Key, RejectsDigestsOfAnotherSize) {
    const auto key = P256Key::fromHex(kRfcKey);
    // One byte too few and one too many: the digest is neither padded nor cut to fit.
    EXPECT_THROW(key->sign(QByteArray(31, 'a')), std::invalid_argument);
    EXPECT_THROW(key->sign(QByteArray(33, 'a')), std::invalid_argument);
}

TEST(P256Key, ReadsOnlyHexadecimalScalarsBetweenZeroAndTheOrder) {
    const QString order = QString::fromLatin1(kOrderHex);
    // The order ends in the digit 1, so replacing it with 0 subtracts one without a borrow and
    // gives the largest valid key.
    const QString orderMinusOne = order.left(63) + u'0';
    // The range is judged by value, not by length: zeros in front of a valid key are accepted,
    // while 65 digits that start with 1 are too large. Signs, blanks and a 0x prefix are refused,
    // not skipped.
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {QStringLiteral("0"), false},
        {QStringLiteral("000"), false},
        {order, false},
        {order.toUpper(), false},
        {QStringLiteral("1") + order, false}, // 65 digits
        {QStringLiteral(""), false},
        {QStringLiteral("xyz"), false},
        {QStringLiteral("0x1f"), false},
        {QStringLiteral("-1"), false},
        {QStringLiteral(" 1f"), false},
        {QStringLiteral("1f "), false},
        {QStringLiteral("1g"), false},
        {QStringLiteral("1"), true},
        {orderMinusOne, true},
        {kRfcKey.toUpper(), true},
        {QStringLiteral("0000") + kRfcKey, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto key = P256Key::fromHex(c.text);
        ASSERT_EQ(key.has_value(), c.valid);
        if (c.valid) {
            // toHex is expected in lower case without leading zeros, whatever the spelling read.
            // The loop ends because a valid scalar is never zero.
            QString canonical = c.text.toLower();
            while (canonical.startsWith(u'0'))
                canonical.remove(0, 1);
            EXPECT_EQ(key->toHex(), canonical);
        }
    }
    EXPECT_EQ(P256Key::fromHex(kRfcKey.toUpper())->publicPoint(), kRfcPoint);
}

TEST(P256Key, ScalarWithLeadingZeroBytesRoundTripsWithoutTheZeros) {
    QByteArray bytes = systemRandom().bytes(32);
    // Two zero bytes and 0a start the hex text with 00000a, so five zeros have to go and 59 digits
    // remain. The fixed bytes also keep the value above zero and below the order, so fromBytes
    // cannot refuse it by chance.
    bytes[0] = 0;
    bytes[1] = 0;
    bytes[2] = 0x0a;
    const auto key = P256Key::fromBytes(bytes);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->toHex(), QString::fromLatin1(bytes.toHex().mid(5)));
    // The shortened text must give the same key again, with its digits aligned to the low end.
    EXPECT_EQ(P256Key::fromHex(key->toHex())->publicPoint(), key->publicPoint());

    // Bytes out of range or of the wrong length give an empty result, not an exception as with
    // digests.
    EXPECT_FALSE(P256Key::fromBytes(QByteArray(32, '\0')));
    EXPECT_FALSE(P256Key::fromBytes(hex(kOrderHex)));
    EXPECT_FALSE(P256Key::fromBytes(QByteArray(31, '\x01')));
}

TEST(EcdsaDerSignature, WritesEachIntegerInItsShortestForm) {
    // With s fixed at 1, which encodes as 02 01 01, the cases differ in r alone.
    const QByteArray s = hex("0000000000000000000000000000000000000000000000000000000000000001");
    const QByteArray sEncoded = hex("020101");
    // DER integers are signed: leading zeros are dropped, but one zero byte must stay or be added
    // when the next byte is 0x80 or more, or the number would read as negative. So 80... grows to
    // 33 bytes, 007f... shrinks to 31 and 0080... stays at 32. Zero itself still needs one byte.
    const struct {
        const char* name;
        const char* r;
        const char* rEncoded;
    } cases[] = {
        {"top bit set: 33 bytes with a leading zero",
         "80112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
         "022100"
         "80112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"},
        {"zero then below 0x80: 31 bytes", "007f2233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
         "021f"
         "7f2233445566778899aabbccddeeff00112233445566778899aabbccddeeff"},
        {"zero then 0x80 or above: the zero stays",
         "00802233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
         "0220"
         "00802233445566778899aabbccddeeff00112233445566778899aabbccddeeff"},
        {"two zeros", "0000012233445566778899aabbccddeeff00112233445566778899aabbccddee",
         "021e"
         "012233445566778899aabbccddeeff00112233445566778899aabbccddee"},
        {"no leading zero, top bit clear", "7f112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
         "0220"
         "7f112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"},
        {"zero keeps one byte", "0000000000000000000000000000000000000000000000000000000000000000", "020100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = hex(c.rEncoded) + sEncoded;
        // One length byte is enough, since the body never exceeds 70 bytes and DER needs a longer
        // form only from 128.
        const QByteArray expected =
            QByteArray(1, '\x30') + QByteArray(1, static_cast<char>(body.size())) + body;
        EXPECT_EQ(ecdsaDerSignature(hex(c.r), s).toHex(), expected.toHex());
    }

    const QByteArray high(32, '\xff');
    const QByteArray longest = ecdsaDerSignature(high, high);
    // The upper bound: two integers of 2 + 33 bytes make 70, and the sequence header adds 2.
    EXPECT_EQ(longest.size(), 72);
    EXPECT_EQ(static_cast<unsigned char>(longest[1]), 70);

    // r and s must each be exactly 32 bytes; leading zeros are removed by the encoder, not by its
    // caller.
    EXPECT_THROW(ecdsaDerSignature(QByteArray(31, '\x01'), s), std::invalid_argument);
    EXPECT_THROW(ecdsaDerSignature(s, QByteArray(33, '\x01')), std::invalid_argument);
}

// Literal answers are needed here because other tests use sha256 to make the digests they sign and
// would not notice if both sides were wrong in the same way.
TEST(Hashing, Sha256AndHmacMatchKnownAnswers) {
    EXPECT_EQ(sha256("").toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231 test cases 1 and 2, and an empty key.
    EXPECT_EQ(hmacSha256(QByteArray(20, '\x0b'), "Hi There").toHex(),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(hmacSha256("", "").toHex(), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    // A key longer than the block is hashed first (RFC 4231 test case 6).
    EXPECT_EQ(
        hmacSha256(QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First").toHex(),
        "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");

    // A reused context gives each key's own MAC.
    HmacSha256 mac;
    unsigned char out[HmacSha256::kSize];
    // Coming back to the first key after another one shows that init clears what the earlier key
    // and message left behind. Splitting the message over two updates must not change the result.
    for (const char* key : {"Jefe", "other", "Jefe"}) {
        mac.init(key);
        mac.update("what do ya want ");
        mac.update("for nothing?");
        mac.finish(out);
        // The MAC is raw bytes and may contain a zero, so the length is passed explicitly.
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), HmacSha256::kSize),
                  hmacSha256(key, "what do ya want for nothing?"));
    }
}
