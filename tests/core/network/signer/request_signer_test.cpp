/*
 * Pins down the exact text, digest, nonce and headers that sign a request, since a signature fits
 * only if both sides build the same bytes. The static helpers are checked first against literal
 * results: canonicalQuery feeds canonical, whose text digest hashes. The last test runs
 * signatureHeaders as a whole with a virtual clock, scripted random bytes and a key that blocks
 * until told to answer. It then rebuilds the digest from the headers produced and compares it with
 * the one the key received.
 */
#include "core/network/signer/request_signer.h"

#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/security/device_key.h"
#include "core/security/hashing.h"
#include "core/security/secure_random.h"

#include "tests/core/security/scripted_random.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace zm;
using namespace std::chrono_literals;

namespace {

// SHA-256 of zero bytes in lower-case hex, expected both as the last line for a request without a
// body and as the digest of an empty text.
const QString kEmptyBodyHash =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

// Records the digest it is asked to sign and answers once the gate opens, as
// a key still being read from the secure store would.
class GatedKey final : public DeviceKey {
public:
    Completion<void> gate;
    QByteArray signedDigest;

    Task<QString> publicKeySpkiBase64() override { co_return QString(); }
    Task<QByteArray> signDigest(QByteArray digest) override {
        // Stored before the wait, so the digest is fixed by the time the coroutine suspends.
        signedDigest = digest;
        co_await gate.wait();
        // Eleven arbitrary bytes, not a real signature; the test only looks for their base64 form,
        // MAZzaWduYXR1cmU=, in the header.
        co_return QByteArray("\x30\x06signature", 11);
    }
    Task<void> regenerate() override { co_return; }
};

// Compares names exactly, case included, so a header spelt differently is not found. A missing
// header and an empty value both give an empty string.
QString header(const HeaderList& headers, const char* name) {
    for (const auto& [key, value] : headers)
        if (key == name)
            return QString::fromUtf8(value);
    return {};
}

} // namespace

TEST(RequestSigner, CanonicalTextIsEightLinesWithoutATrailingLineFeed) {
    const QueryMap query{{QStringLiteral("b"), {QStringLiteral("2"), QStringLiteral("1")}},
                         {QStringLiteral("a"), {QStringLiteral("x y")}}};
    // The arguments come in another order than the lines: body, device, method, nonce, path,
    // query, time. Most are plain strings, so two swapped ones still compile and only a literal
    // comparison like this one shows it.
    EXPECT_EQ(RequestSigner::canonical(R"({"plan":"p1"})", QStringLiteral("dev-1"), QStringLiteral("post"),
                                       QStringLiteral("nonce"), QStringLiteral("/v1/orders"), query,
                                       QStringLiteral("1800000000")),
              QStringLiteral("ZM1-ECDSA-P256-SHA256\n"
                             "POST\n"
                             "/v1/orders\n"
                             "a=x+y&b=1&b=2\n"
                             "1800000000\n"
                             "nonce\n"
                             "dev-1\n"
                             "d11312cf4767e3b7b2b19992e4430fff38f5085e811651ede8ddbd57673e331e"));

    // No body, no query, no path; the method keeps its case elsewhere.
    const QStringList lines =
        RequestSigner::canonical({}, QStringLiteral("Dev-Ü"), QStringLiteral("delete"), QStringLiteral("n"),
                                 QString(), {}, QStringLiteral("7"))
            .split(u'\n');
    // Empty parts keep their line, so the count stays at eight: the path becomes "/", the query an
    // empty line and the body the hash of nothing. Only the method changes case; the device id
    // stays as given.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("ZM1-ECDSA-P256-SHA256"), QStringLiteral("DELETE"),
                                  QStringLiteral("/"), QString(), QStringLiteral("7"), QStringLiteral("n"),
                                  QStringLiteral("Dev-Ü"), kEmptyBodyHash}));
}

TEST(RequestSigner, DigestIsSha256OfTheUtf8Text) {
    // The character is one UTF-16 unit but three UTF-8 bytes, E4 B8 AD, and the hash must cover
    // those three.
    EXPECT_EQ(RequestSigner::digest(QStringLiteral("中")), sha256("\xe4\xb8\xad"));
    EXPECT_EQ(RequestSigner::digest(QString()).toHex(), kEmptyBodyHash.toLatin1());
}

TEST(RequestSigner, CanonicalQuerySortsAndEncodesEveryPair) {
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // a surrogate pair, D83D DE00
    // U+E000 is below the emoji's code point, 1F600, but above its first UTF-16 unit, D83D. Only a
    // comparison by code unit puts the emoji first; sorting by code point, or by the encoded text
    // (%EE before %F0), would reverse the two.
    const QString privateUse = QString(QChar(0xE000));
    const struct {
        const char* name;
        // A key with an empty list of values disappears, while a key with one empty value stays as
        // "B=". A space turns into "+", so a literal plus has to become %2B to remain distinct.
        // Values sort as text, which puts "10" before "9".
        QueryMap query;
        QString expected;
    } cases[] = {
        {"empty", {}, QString()},
        {"keys, then values, in order",
         {{QStringLiteral("b"), {QStringLiteral("2"), QStringLiteral("1")}},
          {QStringLiteral("a"), {QStringLiteral("x y")}}},
         QStringLiteral("a=x+y&b=1&b=2")},
        {"one Chinese character",
         {{QStringLiteral("q"), {QStringLiteral("中")}}},
         QStringLiteral("q=%E4%B8%AD")},
        {"a key without values adds nothing",
         {{QStringLiteral("k"), {}}, {QStringLiteral("a"), {QStringLiteral("1")}}},
         QStringLiteral("a=1")},
        {"only unreserved characters stay",
         {{QStringLiteral("a b"), {QStringLiteral("-._~Az09&=+/%?#")}}},
         QStringLiteral("a+b=-._~Az09%26%3D%2B%2F%25%3F%23")},
        {"code-unit order: upper case first, text not numbers",
         {{QStringLiteral("a"), {QStringLiteral("9"), QStringLiteral("10")}},
          {QStringLiteral("B"), {QString()}}},
         QStringLiteral("B=&a=10&a=9")},
        {"code-unit order puts a surrogate pair before U+E000",
         {{privateUse, {QStringLiteral("1")}}, {emoji, {QStringLiteral("2")}}},
         QStringLiteral("%F0%9F%98%80=2&%EE%80%80=1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RequestSigner::canonicalQuery(c.query), c.expected);
    }
}

TEST(SignatureNonce, IsTwentyTwoBase64UrlCharactersWithoutPadding) {
    test::ScriptedRandom random;
    // Sixteen bytes are 128 bits: 21 characters of six bits and a last one with two. All ones give
    // 21 underscores, then binary 110000 = 48, which is "w". In the second draw each fbefbe gives
    // four dashes, so 15 bytes make 20, and the zero byte makes "AA". Together they cover both
    // characters in which base64url differs from plain base64.
    random.draws = {QByteArray(16, '\xff'), QByteArray::fromHex("fbefbefbefbefbefbefbefbefbefbe00")};
    EXPECT_EQ(signatureNonce(random), QStringLiteral("_____________________w"));
    EXPECT_EQ(signatureNonce(random), QStringLiteral("--------------------AA"));

    // The anchored pattern has to match the whole string, so a padding sign or a 23rd character
    // fails.
    const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{22}")));
    for (int i = 0; i < 200; ++i) {
        const QString nonce = signatureNonce(systemRandom());
        ASSERT_TRUE(shape.match(nonce).hasMatch()) << nonce.toStdString();
    }
}

TEST(SignatureHeaders, SignTheCanonicalTextWithTimeAndNonceTakenBeforeTheKeyWait) {
    for (const qint64 offset : {qint64{-30}, qint64{0}, qint64{45}}) {
        SCOPED_TRACE(offset);
        // 999 ms past a whole second: the time stamp drops them.
        VirtualClock clock(QDateTime::fromMSecsSinceEpoch(1'800'000'000'999, Qt::UTC));
        test::ScriptedRandom random;
        random.draws = {QByteArray(16, '\xff')};
        // A new key for each offset, because the gate of the previous one is already open.
        GatedKey key;
        SignatureInput input{QStringLiteral("post"),
                             QStringLiteral("/v1/orders"),
                             {{QStringLiteral("a"), {QStringLiteral("1")}}},
                             R"({"plan":"p1"})",
                             QStringLiteral("dev-1")};
        std::optional<HeaderList> headers;
        // The lambda captures nothing and takes everything as parameters: captures would live in a
        // temporary that is gone once this statement ends, while the coroutine is still suspended.
        // The parameters live in its frame, and the objects passed by reference outlive it as
        // locals of the loop body. The input is copied, which leaves the original for the
        // comparison below.
        startDetached([](SignatureInput in, qint64 o, DeviceKey& k, SecureRandom& r, const Clock& c,
                         std::optional<HeaderList>& out) -> Task<void> {
            out = co_await signatureHeaders(std::move(in), o, k, r, c);
        }(input, offset, key, random, clock, headers));

        // The key is still waiting. Were the time read after the wait, the stamp would be 5
        // seconds later than expected.
        clock.advance(5s);
        key.gate.setValue();
        // No event loop runs in between, so opening the gate must carry the coroutine through to
        // its result at once.
        ASSERT_TRUE(headers);

        std::vector<QByteArray> names;
        for (const auto& entry : *headers)
            names.push_back(entry.first);
        EXPECT_EQ(names, (std::vector<QByteArray>{"X-Device-Id", "X-Timestamp", "X-Nonce", "X-Signature"}));
        EXPECT_EQ(header(*headers, "X-Device-Id"), QStringLiteral("dev-1"));
        // The offset is added in whole seconds: -30 gives 1799999970 and 45 gives 1800000045.
        EXPECT_EQ(header(*headers, "X-Timestamp"), QString::number(1'800'000'000 + offset));
        EXPECT_EQ(header(*headers, "X-Nonce"), QStringLiteral("_____________________w"));
        EXPECT_EQ(header(*headers, "X-Signature"), QStringLiteral("MAZzaWduYXR1cmU="));
        // Rebuilt from the time and nonce in the headers, so the signed values are proved to be
        // the ones sent.
        EXPECT_EQ(key.signedDigest,
                  RequestSigner::digest(RequestSigner::canonical(
                      input.body, input.deviceUid, input.method, header(*headers, "X-Nonce"), input.path,
                      input.query, header(*headers, "X-Timestamp"))));
    }
}
