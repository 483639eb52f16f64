/*
 * Checks address proofs, which are Ed25519 signatures over a text joining network, address and
 * expiry second, verified with a public key chosen by key id. A signer makes a fresh key pair for
 * each test, and the fixture puts the public half into a key table and signs messages with the
 * private half. The tests start from a proof that verifies and then alter an input, such as the
 * address, expiry, key id, key or encoding, so that a refusal can be traced to that change.
 */
#include "core/async/virtual_clock.h"
#include "features/orders/data/address_proof.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

using namespace zm;
using namespace zm::orders;
using config::AddressProofKey;

namespace {

constexpr qint64 kNow = 1'800'000'000;

// A signing key of the test's own, standing in for the service's.
class TestSigner {
public:
    // Key generation allocates the key because raw starts as null, and m_key then takes ownership
    // of it. The public half is kept as ordinary padded base64, 44 characters for 32 bytes, while
    // signatures use the URL alphabet.
    TestSigner() {
        EVP_PKEY* raw = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY_keygen_init(ctx.get());
        EVP_PKEY_keygen(ctx.get(), &raw);
        m_key.reset(raw);
        unsigned char pub[32];
        std::size_t len = sizeof pub;
        EVP_PKEY_get_raw_public_key(m_key.get(), pub, &len);
        m_publicKey = QByteArray(reinterpret_cast<const char*>(pub), int(len)).toBase64().toStdString();
    }

    const std::string& publicKey() const { return m_publicKey; }

    // base64url of the signature, without padding.
    QString sign(const QString& text) const {
        const QByteArray message = text.toUtf8();
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The digest argument stays null because Ed25519 hashes internally and OpenSSL refuses a
        // separate digest for it.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get());
        unsigned char sig[64];
        std::size_t len = sizeof sig;
        // Ed25519 signs the whole message in one call, with no incremental updates. The length
        // goes in as the buffer size and comes back as the bytes written, 64.
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.constData()),
                       std::size_t(message.size()));
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(sig), int(len))
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, &EVP_PKEY_free};
    std::string m_publicKey;
};

struct ProofFixture : ::testing::Test {
    TestSigner signer;
    // The clock stands on the last millisecond of second kNow, so a comparison in milliseconds
    // would refuse a proof whose validUntil is kNow, while one in whole seconds accepts it.
    VirtualClock clock{QDateTime::fromSecsSinceEpoch(kNow, QTimeZone::utc()).addMSecs(999)};
    const QString address = QStringLiteral("TQ4vB3Wk2xq1bD9h7cJrGZ5mYfXnP8aE6s");
    const QString network = QStringLiteral("TRC20");
    // Must be declared after signer, whose public key it reads during construction. Tests replace
    // the working key through keys[1], so the order of the rows matters too.
    std::vector<AddressProofKey> keys{{"fund-prod-1", ""}, {"svc-1", signer.publicKey()}};

    // The signature is made by signer whatever keyId says. With an unknown id it is still a good
    // signature, so the refusal comes from the key lookup alone.
    AddressProof proof(qint64 validUntil = kNow + 900, const QString& keyId = "svc-1") const {
        return {keyId, validUntil, signer.sign(AddressProof::message(network, address, validUntil))};
    }
    bool verify(const AddressProof& p) const { return p.verify(address, network, clock, keys); }
};

} // namespace

TEST(AddressProof, MessageIsTheVersionedPipeText) {
    EXPECT_EQ(AddressProof::message("MOCK", "abc", 900), "zomel-addr-v1|MOCK|abc|900");
    EXPECT_EQ(AddressProof::message("MOCK", "abc", -5), "zomel-addr-v1|MOCK|abc|-5");
}

TEST(AddressProof, NullIsNoProof) {
    EXPECT_FALSE(AddressProof::fromJson(json::Json(nullptr), "x"));
    EXPECT_THROW(AddressProof::fromJson(json::Json::parse(R"({"key_id":"k","signature":"s"})"), "x"),
                 FormatError);
}

TEST_F(ProofFixture, VerifiesOnlyTheSignedAddressWithAConfiguredKey) {
    EXPECT_TRUE(verify(proof()));

    AddressProof tampered = proof();
    EXPECT_FALSE(tampered.verify(address + "x", network, clock, keys));
    EXPECT_FALSE(tampered.verify(address, "MOCK", clock, keys));
    // The new expiry is still in the future, so only the mismatch with the signed text can cause
    // the refusal.
    tampered.validUntil += 1;
    EXPECT_FALSE(verify(tampered));

    EXPECT_FALSE(verify(proof(kNow + 900, "svc-2")));       // unknown key id
    EXPECT_FALSE(verify(proof(kNow + 900, "fund-prod-1"))); // key id with an empty key

    TestSigner other;
    keys[1].publicKeyBase64 = other.publicKey();
    EXPECT_FALSE(verify(proof())); // signed by another key
}

TEST_F(ProofFixture, ValidThroughItsLastSecondOnTheDeviceClock) {
    EXPECT_TRUE(verify(proof(kNow)));      // the clock stands at kNow + 0.999 s
    EXPECT_FALSE(verify(proof(kNow - 1))); // one second past
}

TEST_F(ProofFixture, SignatureEncodingsAreReadStrictly) {
    const AddressProof good = proof();
    // 64 bytes make 21 groups of three, or 84 characters, and the one byte left over takes 2 more,
    // giving 86. Full padding would bring it to 88.
    ASSERT_EQ(good.signature.size(), 86);
    AddressProof p = good;
    p.signature = good.signature + "==";
    EXPECT_TRUE(verify(p)); // padding is optional
    p.signature = good.signature + "=";
    EXPECT_TRUE(verify(p)); // completed to a multiple of four
    // Three padding signs make 89 characters, and 85 leaves a lone last character that cannot hold
    // a byte. The plus sign belongs to the ordinary base64 alphabet, not to the URL one.
    for (const QString& bad :
         {good.signature + "===", good.signature.left(85), QString(good.signature).replace(0, 1, "+"),
          QString(good.signature).replace(0, 1, "é"), QStringLiteral("not base64url!"), QString()}) {
        p.signature = bad;
        EXPECT_FALSE(verify(p)) << bad.toStdString();
    }
    keys[1].publicKeyBase64 = "A0gSuFJ2IR3GtE7yDmxWt0bOtHhJ08MCuv6RyO7/h0=";
    EXPECT_FALSE(verify(good)); // a key that is not 32 bytes
    keys[1].publicKeyBase64 = "not a key";
    EXPECT_FALSE(verify(good));
}

TEST(AddressProof, ProductKeysOfTheBuildTableVerifyNothing) {
    const TestSigner signer;
    const AddressProof p{"fund-prod-1", kNow + 900,
                         signer.sign(AddressProof::message("TRC20", "abc", kNow + 900))};
    const VirtualClock clock;
    EXPECT_FALSE(p.verify("abc", "TRC20", clock));
    EXPECT_FALSE(
        anyAddressProofKeyConfigured(std::vector<AddressProofKey>{{"fund-prod-1", ""}, {"fund-prod-2", ""}}));
    // One row with key text is enough. The text is not checked for form here, since "x" could not
    // decode to a 32-byte key.
    EXPECT_TRUE(anyAddressProofKeyConfigured(std::vector<AddressProofKey>{{"fund-prod-1", ""}, {"k", "x"}}));
}
