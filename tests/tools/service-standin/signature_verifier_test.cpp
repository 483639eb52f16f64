/*
 * Checks the server-side signature verifier against requests signed by the client's own signing
 * code, so both ends must agree on the canonical form. The fixture registers two devices with
 * separate keys and builds signed requests on a virtual clock. The main test alters copies of one
 * request and expects a refusal for each, then has the request accepted once and refused as a
 * replay. The remaining tests cover key registration and query parsing without the fixture.
 */
#include "core/async/virtual_clock.h"
#include "core/network/http/http_message.h"
#include "core/network/signer/signature_headers.h"
#include "core/security/secure_random.h"
#include "core/security/software_device_key.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tools/service-standin/signature_verifier.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zm;
using standin::SignatureVerifier;
using standin::SignedRequest;
using Result = standin::Verdict::Result;

namespace {

class SignatureVerifierTest : public ::testing::Test {
protected:
    SignatureVerifierTest() {
        verifier.registerDevice("uid-1", test::await(key.publicKeySpkiBase64()).toStdString());
        verifier.registerDevice("uid-2", test::await(otherKey.publicKeySpkiBase64()).toStdString());
    }

    // A request signed by the client's own signer, as it goes on the wire.
    SignedRequest signedRequest(DeviceKey& signer, const std::string& uid = "uid-1") {
        // Covers what encoding and sorting can get wrong: a repeated name with its values out of
        // order, a space, and a character outside ASCII.
        const QueryMap query{{"b", {"2", "1"}}, {"a", {"x y"}}, {"z", {"中"}}};
        const QByteArray body = R"({"plan":"P1"})";
        const HeaderList headers =
            test::await(signatureHeaders(SignatureInput{QStringLiteral("POST"), QStringLiteral("/v1/orders"),
                                                        query, body, QString::fromStdString(uid)},
                                         0, signer, systemRandom(), clock));
        return {"POST",
                "/v1/orders",
                encodeQuery(query).toStdString(),
                body.toStdString(),
                findHeader(headers, "X-Device-Id")->toStdString(),
                findHeader(headers, "X-Timestamp")->toStdString(),
                findHeader(headers, "X-Nonce")->toStdString(),
                findHeader(headers, "X-Signature")->toStdString()};
    }

    // Whole seconds, rounded down: 1999 ms gives 1.
    std::int64_t now() const { return clock.utcNowMs() / 1000; }

    // Members are built in the order declared, so each store must stand before the key that refers
    // to it.
    VirtualClock clock;
    test::FakeSecureStore store;
    test::FakeSecureStore otherStore;
    SoftwareDeviceKey key{store};
    SoftwareDeviceKey otherKey{otherStore};
    SignatureVerifier verifier;
};

TEST_F(SignatureVerifierTest, AcceptsOnlyTheExactSignedRequestOnce) {
    const SignedRequest valid = signedRequest(key);
    struct Case {
        const char* name;
        std::function<void(SignedRequest&)> change;
        std::int64_t serverSkew;
        Result expected;
    };
    // The skew is added to the verifying time: 301 seconds either way is refused, while 300 is
    // accepted further down. The "query order" case also turns b=1 into b=3, so it is the changed
    // value that is refused, not the order.
    const Case cases[] = {
        {"body", [](SignedRequest& r) { r.body += " "; }, 0, Result::Invalid},
        {"query order", [](SignedRequest& r) { r.rawQuery = "a=x+y&b=2&b=3&z=%E4%B8%AD"; }, 0,
         Result::Invalid},
        {"path", [](SignedRequest& r) { r.path = "/v1/orders/"; }, 0, Result::Invalid},
        {"method", [](SignedRequest& r) { r.method = "PUT"; }, 0, Result::Invalid},
        {"other device", [](SignedRequest& r) { r.deviceId = "uid-2"; }, 0, Result::Invalid},
        {"unknown device", [](SignedRequest& r) { r.deviceId = "uid-9"; }, 0, Result::UnknownDevice},
        {"no signature", [](SignedRequest& r) { r.signature.clear(); }, 0, Result::Missing},
        {"signature not base64", [](SignedRequest& r) { r.signature.insert(4, "!"); }, 0, Result::Invalid},
        {"nonce of the wrong form", [](SignedRequest& r) { r.nonce += "="; }, 0, Result::Invalid},
        {"clock behind", [](SignedRequest&) {}, 301, Result::Skewed},
        {"clock ahead", [](SignedRequest&) {}, -301, Result::Skewed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so exactly one thing differs from the valid request.
        SignedRequest changed = valid;
        c.change(changed);
        EXPECT_EQ(verifier.verify(changed, now() + c.serverSkew).result, c.expected);
    }
    // Query pairs may arrive in any order: the canonical form sorts them.
    SignedRequest reordered = valid;
    reordered.rawQuery = "z=%E4%B8%AD&b=1&a=x+y&b=2";
    // The cases above that kept this nonce were refused, and a refusal must not use the nonce up,
    // or this first acceptance would come back as a replay.
    EXPECT_EQ(verifier.verify(reordered, now() + 300).result, Result::Accepted);
    // The order of steps matters: the reordered request carried the same nonce and signature, so
    // the original now counts as its replay.
    EXPECT_EQ(verifier.verify(valid, now()).result, Result::Replayed);
    EXPECT_EQ(verifier.verify(signedRequest(otherKey, "uid-2"), now()).result, Result::Accepted);
}

TEST(SignatureVerifierKeys, RefusesKeysThatAreNotP256PublicKeys) {
    SignatureVerifier verifier;
    // Text that is not base64 and a well-formed key of another type must fail with the same
    // exception.
    EXPECT_THROW(verifier.registerDevice("uid", "not base64 at all"), std::invalid_argument);
    EXPECT_THROW(
        verifier.registerDevice("uid", "MCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE="),
        std::invalid_argument); // Ed25519
    // A failed registration must leave no entry behind for the device.
    EXPECT_FALSE(verifier.knowsDevice("uid"));
}

TEST(SignatureVerifierQuery, DecodesPlusAndPercentEscapes) {
    const auto query = SignatureVerifier::parseQuery("a=x+y&b=2&b=1&z=%E4%B8%AD&empty=&flag");
    EXPECT_EQ(query.at("a"), std::vector<std::string>{"x y"});
    // Parsing keeps repeated values in the order they arrive, 2 before 1; sorting belongs to the
    // canonical form.
    EXPECT_EQ(query.at("b"), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(query.at("z"), std::vector<std::string>{"中"});
    EXPECT_EQ(query.at("empty"), std::vector<std::string>{""});
    // A name without an equals sign is kept with one empty value, the same as `empty=`.
    EXPECT_EQ(query.at("flag"), std::vector<std::string>{""});
}

} // namespace
