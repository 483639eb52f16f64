/*
 * Tests how SoftwareDeviceKey loads, creates, caches and replaces its P-256 key in a secure store.
 * The plain tests run each call to its end with settled() and compare the outcome with
 * storedKey(), which rebuilds the key from what the fake store now holds. The concurrency tests
 * start several calls on a GatedStore, let them pile up behind a gate and then open it to fix the
 * order of events. Signatures can be compared byte for byte because the same key and digest give
 * the same signature.
 */
#include "core/security/software_device_key.h"

#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/security/p256_key.h"
#include "tests/support/fake_stores.h"

#include "tests/core/security/p256_vectors.h"
#include "tests/core/security/scripted_random.h"

#include <gtest/gtest.h>

using namespace zm;
using test::kRfcKey;
using test::kSpkiPrefix;

namespace {

const QString kEntry = QString::fromLatin1(SoftwareDeviceKey::kStoreKey);
// The group order n, the smallest positive number that is too large for a private scalar; valid
// ones run from 1 to n - 1.
const QString kOrder = QStringLiteral("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
const QByteArray kDigest =
    QByteArray::fromHex("af2bdbe1aa9b6ec1e2ade1d694f41fc71a831d0268e9891562113d8a62add1bf");

// A secure store whose reads wait until the gate opens, and, when asked,
// whose writes wait for a gate of their own.
class GatedStore final : public SecureStore {
public:
    test::FakeSecureStore inner;
    Completion<void> gate;
    // Empty means writes go straight to the inner store. A test that wants them held must emplace
    // the gate before the write starts.
    std::optional<Completion<void>> writeGate;

    Task<std::optional<QString>> read(QString key) override {
        co_await gate.wait();
        co_return co_await inner.read(key);
    }
    Task<void> write(QString key, QString value) override {
        if (writeGate)
            co_await writeGate->wait();
        co_await inner.write(key, value);
    }
    Task<void> remove(QString key) override { co_await inner.remove(key); }
};

// The result or error of a task that finishes without waiting for the
// event loop, as every one does on the in-memory store.
template <typename T> T settled(Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    // The lambda captures nothing and takes the task and the result as parameters, because a
    // coroutine copies its parameters into its frame but not its captures, and this temporary
    // lambda is gone after the statement.
    startDetached([](Task<T> t, std::optional<T>& out) -> Task<void> { out.emplace(co_await std::move(t)); }(
                                                           std::move(task), result),
                  [&error](std::exception_ptr e) { error = e; });
    // The error is checked first: a failed task leaves no result either, and the logic_error below
    // would hide the exception that a test expects.
    if (error)
        std::rethrow_exception(error);
    if (!result)
        throw std::logic_error("the task is still waiting");
    return std::move(*result);
}

void settled(Task<void> task) {
    // A void task has no value to store, so this flag tells a finished task from one that is still
    // waiting.
    bool done = false;
    std::exception_ptr error;
    startDetached(
        [](Task<void> t, bool& out) -> Task<void> {
            co_await std::move(t);
            out = true;
        }(std::move(task), done),
        [&error](std::exception_ptr e) { error = e; });
    if (error)
        std::rethrow_exception(error);
    if (!done)
        throw std::logic_error("the task is still waiting");
}

// The stored entry's own key, for comparing with what the device key did.
P256Key storedKey(const test::FakeSecureStore& store) {
    auto key = P256Key::fromHex(store.entries.value(kEntry));
    if (!key)
        throw std::runtime_error("no valid stored key");
    return std::move(*key);
}

} // namespace

TEST(SoftwareDeviceKey, UsesAValidStoredScalarAsIs) {
    test::FakeSecureStore store;
    store.entries.insert(kEntry, kRfcKey);
    SoftwareDeviceKey key(store);

    const QByteArray spki = QByteArray::fromBase64(settled(key.publicKeySpkiBase64()).toLatin1());
    // 26 prefix bytes plus a 65-byte point: the 04 marker and two coordinates of 32 bytes.
    EXPECT_EQ(spki.size(), 91);
    EXPECT_TRUE(spki.startsWith(kSpkiPrefix + QByteArray(1, '\x04')));
    EXPECT_EQ(spki, storedKey(store).spki());

    const QByteArray signature = settled(key.signDigest(kDigest));
    EXPECT_EQ(signature, storedKey(store).sign(kDigest));
    EXPECT_EQ(settled(key.signDigest(kDigest)), signature);
    EXPECT_EQ(store.writes, 0);
    EXPECT_EQ(store.reads, 1); // cached after the first use
    EXPECT_EQ(store.entries.value(kEntry), kRfcKey);
}

TEST(SoftwareDeviceKey, ReplacesAMissingOrInvalidStoredValueWithANewKey) {
    // Zero and n lie just outside the two ends of the valid range; the other cases are absent or
    // are not a number at all.
    const std::optional<QString> cases[] = {std::nullopt, QStringLiteral("0"), kOrder,
                                            QStringLiteral("not hex"), QString()};
    for (const auto& stored : cases) {
        SCOPED_TRACE(stored.value_or(QStringLiteral("<missing>")).toStdString());
        test::FakeSecureStore store;
        if (stored)
            store.entries.insert(kEntry, *stored);
        SoftwareDeviceKey key(store);

        const QString spki = settled(key.publicKeySpkiBase64());
        ASSERT_EQ(store.writes, 1);
        const QString written = store.entries.value(kEntry);
        EXPECT_NE(written, stored.value_or(QString()));
        EXPECT_EQ(written, written.toLower());
        // A new scalar is stored without leading zeros, so the text has fewer than 64 digits when
        // the top digit is zero.
        EXPECT_FALSE(written.startsWith(u'0'));
        EXPECT_EQ(QByteArray::fromBase64(spki.toLatin1()), storedKey(store).spki());
        // The device key signs with the key it has in memory, so equality shows that this is the
        // same key it wrote.
        EXPECT_EQ(settled(key.signDigest(kDigest)), storedKey(store).sign(kDigest));
    }
}

TEST(SoftwareDeviceKey, NewScalarIsRedrawnUntilInRangeAndStoredWithoutLeadingZeros) {
    test::FakeSecureStore store;
    test::ScriptedRandom random;
    // The first three bytes become 00 00 05, so the hex starts with 000005d8. Dropping the five
    // zeros leaves 59 digits starting with 5d8, which is what the store must hold.
    QByteArray small = QByteArray::fromHex(kRfcKey.toLatin1());
    small[0] = 0;
    small[1] = 0;
    small[2] = 0x05;
    // The first three draws are above n, equal to n and zero. All are refused, so the fourth is
    // the one used and the count of calls ends at 4.
    random.draws = {QByteArray(32, '\xff'), QByteArray::fromHex(kOrder.toLatin1()), QByteArray(32, '\0'),
                    small};
    {
        SoftwareDeviceKey key(store, random);
        settled(key.signDigest(kDigest));
    }
    EXPECT_EQ(random.calls, 4);
    EXPECT_EQ(store.entries.value(kEntry), QString::fromLatin1(small.toHex().mid(5)));

    // A later run reads the same key back.
    SoftwareDeviceKey again(store, random);
    EXPECT_EQ(QByteArray::fromBase64(settled(again.publicKeySpkiBase64()).toLatin1()),
              P256Key::fromBytes(small)->spki());
    // Still 4: the second object found the shortened scalar in the store and drew nothing, so the
    // short form is read back as the same key.
    EXPECT_EQ(random.calls, 4);
}

TEST(SoftwareDeviceKey, RefusesADigestOfAnotherSizeBeforeTouchingTheStore) {
    test::FakeSecureStore store;
    SoftwareDeviceKey key(store);
    // The digest must be 32 bytes. The size is checked before the key is loaded, so a bad call
    // neither reads the store nor creates a key.
    EXPECT_THROW(settled(key.signDigest(QByteArray(20, 'a'))), std::invalid_argument);
    EXPECT_EQ(store.reads + store.writes, 0);
}

TEST(SoftwareDeviceKey, StoreErrorsReachTheCallerAndNothingIsCached) {
    test::FakeSecureStore store;
    store.failReads = true;
    SoftwareDeviceKey key(store);
    EXPECT_THROW(settled(key.signDigest(kDigest)), StorageError);

    // Reads now work but find no entry, so a new key is made and its write fails. That key must
    // not be kept, or later signatures would come from a key that was never stored.
    store.failReads = false;
    store.failWrites = true;
    EXPECT_THROW(settled(key.publicKeySpkiBase64()), StorageError);
    EXPECT_FALSE(store.entries.contains(kEntry));

    store.failWrites = false;
    const QByteArray signature = settled(key.signDigest(kDigest));
    EXPECT_EQ(signature, storedKey(store).sign(kDigest));

    // A failed replacement leaves the stored key in place.
    const QString before = store.entries.value(kEntry);
    store.failWrites = true;
    EXPECT_THROW(settled(key.regenerate()), StorageError);
    store.failWrites = false;
    // The same signature as before shows that the old key is still in use after the failed write,
    // in step with the unchanged entry.
    EXPECT_EQ(settled(key.signDigest(kDigest)), signature);
    EXPECT_EQ(store.entries.value(kEntry), before);
}

TEST(SoftwareDeviceKey, RegenerateReplacesTheStoredKey) {
    test::FakeSecureStore store;
    store.entries.insert(kEntry, kRfcKey);
    SoftwareDeviceKey key(store);
    // This first use also caches the old key, so the checks below would fail if regenerate()
    // changed the store but not the cache.
    const QString oldSpki = settled(key.publicKeySpkiBase64());

    settled(key.regenerate());
    const QString fresh = store.entries.value(kEntry);
    EXPECT_NE(fresh, kRfcKey);
    const QString newSpki = settled(key.publicKeySpkiBase64());
    EXPECT_NE(newSpki, oldSpki);
    EXPECT_EQ(QByteArray::fromBase64(newSpki.toLatin1()), storedKey(store).spki());
    EXPECT_EQ(settled(key.signDigest(kDigest)), storedKey(store).sign(kDigest));
}

TEST(SoftwareDeviceKey, ConcurrentFirstUsesShareOneNewKey) {
    GatedStore store;
    SoftwareDeviceKey key(store);
    QByteArray signature;
    QString spki;
    startDetached([](DeviceKey& k, QByteArray& out) -> Task<void> {
        out = co_await k.signDigest(kDigest);
    }(key, signature));
    startDetached(
        [](DeviceKey& k, QString& out) -> Task<void> { out = co_await k.publicKeySpkiBase64(); }(key, spki));
    // The read is still held at the gate, so neither call can have finished.
    EXPECT_TRUE(signature.isEmpty());

    // Waiting coroutines resume inside setValue(), so both results are there on the next line
    // without an event loop.
    store.gate.setValue();
    ASSERT_FALSE(signature.isEmpty());
    ASSERT_FALSE(spki.isEmpty());
    // One read and one write for two calls: the second joined the load of the first. Separate
    // loads could each have made a key, and one caller would hold a key that the store had lost.
    EXPECT_EQ(store.inner.writes, 1);
    EXPECT_EQ(store.inner.reads, 1);
    EXPECT_EQ(signature, storedKey(store.inner).sign(kDigest));
    EXPECT_EQ(QByteArray::fromBase64(spki.toLatin1()), storedKey(store.inner).spki());
}

TEST(SoftwareDeviceKey, SignatureAskedForDuringRegenerationUsesTheNewKey) {
    GatedStore store;
    store.inner.entries.insert(kEntry, kRfcKey);
    SoftwareDeviceKey key(store);
    QByteArray signature;
    // The load behind the first use is still waiting when regeneration starts.
    startDetached([](DeviceKey& k, QByteArray& out) -> Task<void> {
        out = co_await k.signDigest(kDigest);
    }(key, signature));
    bool regenerated = false;
    startDetached([](DeviceKey& k, bool& done) -> Task<void> {
        co_await k.regenerate();
        done = true;
    }(key, regenerated));
    QByteArray later;
    startDetached([](DeviceKey& k, QByteArray& out) -> Task<void> {
        out = co_await k.signDigest(kDigest);
    }(key, later));

    store.gate.setValue();
    ASSERT_TRUE(regenerated);
    // This call began before regeneration, so it finishes with the key its own load found; the
    // later call waits for the replacement.
    EXPECT_EQ(signature, P256Key::fromHex(kRfcKey)->sign(kDigest));
    EXPECT_EQ(later, storedKey(store.inner).sign(kDigest));
    EXPECT_NE(later, signature);
}

TEST(SoftwareDeviceKey, ALoadThatBeganBeforeRegenerationIsNeverCached) {
    GatedStore store;
    store.inner.entries.insert(kEntry, kRfcKey);
    // Holds the write of regenerate(), which opens a window where the old key has been read but
    // the new one is not stored yet.
    store.writeGate.emplace();
    SoftwareDeviceKey key(store);
    QByteArray first;
    startDetached([](DeviceKey& k, QByteArray& out) -> Task<void> {
        out = co_await k.signDigest(kDigest);
    }(key, first));
    startDetached([](DeviceKey& k) -> Task<void> { co_await k.regenerate(); }(key));
    // The old key arrives for the first signature while the new one is still
    // being written; a signature asked for now must wait for the new key.
    store.gate.setValue();
    EXPECT_EQ(first, P256Key::fromHex(kRfcKey)->sign(kDigest));
    QByteArray during;
    startDetached([](DeviceKey& k, QByteArray& out) -> Task<void> {
        out = co_await k.signDigest(kDigest);
    }(key, during));
    // Still empty: the old key just loaded for the first signature was not cached, otherwise this
    // call would have signed with it at once.
    EXPECT_TRUE(during.isEmpty());

    // The write completes, regeneration ends and the waiting call signs with the key that is now
    // stored.
    store.writeGate->setValue();
    EXPECT_EQ(during, storedKey(store.inner).sign(kDigest));
    EXPECT_NE(during, first);
}
