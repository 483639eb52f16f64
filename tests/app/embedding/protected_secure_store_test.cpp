/*
 * Runs ProtectedSecureStore over a fake protection service and a fake inner store. A written value
 * passes through fakeProtect, is encoded as base64 and lands in the inner store's entries; a read
 * goes back the same way through fakeUnprotect. The tests look into those entries directly, to see
 * what is really kept and to plant damaged ones. The service is a table of plain functions, so its
 * counter and refusal switch are globals that SetUp resets.
 */
#include "app/embedding/protected_secure_store.h"

#include "tests/support/await.h"
#include "tests/support/fake_stores.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace zm::embedding {
namespace {

// A reversible stand-in for DPAPI: a marker, then the bytes reversed. Counts
// buffers handed out, so every one must come back through release.
int outstanding = 0;
bool refuseProtect = false;
constexpr char kMarker[] = "sealed:";

int32_t fakeProtect(const uint8_t* data, size_t size, uint8_t** output, size_t* outputSize) {
    if (refuseProtect)
        return 0;
    const size_t marker = std::strlen(kMarker);
    auto* buffer = static_cast<uint8_t*>(std::malloc(marker + size + 1));
    std::memcpy(buffer, kMarker, marker);
    // "abc" becomes "sealed:cba", so the stored bytes no longer contain the plain text.
    for (size_t i = 0; i < size; ++i)
        buffer[marker + i] = data[size - 1 - i];
    ++outstanding;
    *output = buffer;
    *outputSize = marker + size;
    return 1;
}

int32_t fakeUnprotect(const uint8_t* data, size_t size, uint8_t** output, size_t* outputSize) {
    const size_t marker = std::strlen(kMarker);
    // The size is tested first, so the compare never reads past a short input. A refusal leaves
    // the outputs and the counter alone.
    if (size < marker || std::memcmp(data, kMarker, marker) != 0)
        return 0;
    // An empty value leaves size - marker at 0; the extra byte keeps malloc from being asked for
    // nothing, which may give null.
    auto* buffer = static_cast<uint8_t*>(std::malloc(size - marker + 1));
    for (size_t i = 0; i < size - marker; ++i)
        buffer[i] = data[size - 1 - i];
    ++outstanding;
    *output = buffer;
    *outputSize = size - marker;
    return 1;
}

void fakeRelease(uint8_t* buffer) {
    --outstanding;
    std::free(buffer);
}

const ZmSecureStorageServiceV1 kFakeService{fakeProtect, fakeUnprotect, fakeRelease};

// Catches inside a coroutine: waiting on a task that ends in an exception
// does not return under QCoro 0.8.
template <class T> Task<bool> failsWithStorageError(Task<T> task) {
    try {
        co_await std::move(task);
    } catch (const StorageError&) {
        co_return true;
    }
    co_return false;
}

class ProtectedSecureStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        outstanding = 0;
        refuseProtect = false;
        auto inner = std::make_unique<test::FakeSecureStore>();
        // Taken before the move, which leaves the unique_ptr empty.
        m_inner = inner.get();
        m_store = std::make_unique<ProtectedSecureStore>(kFakeService, std::move(inner));
    }
    // Runs while the store still exists, so a buffer released only by its destructor would fail
    // here.
    void TearDown() override { EXPECT_EQ(outstanding, 0); }

    test::FakeSecureStore* m_inner = nullptr;
    std::unique_ptr<ProtectedSecureStore> m_store;
};

TEST_F(ProtectedSecureStoreTest, KeepsOnlyProtectedTextAndGivesTheValueBack) {
    // The empty value must come back as a present, empty string, unlike the absent key below.
    for (const QString& value : {QStringLiteral("refresh-token 令牌"), QString()}) {
        test::await(m_store->write("session", value));
        const QString stored = m_inner->entries.value("session");
        EXPECT_FALSE(stored.contains("refresh")) << stored.toStdString();
        EXPECT_EQ(QByteArray::fromBase64(stored.toLatin1()).left(7), "sealed:");
        EXPECT_EQ(test::await(m_store->read("session")), value);
    }
    EXPECT_EQ(test::await(m_store->read("absent")), std::nullopt);
    test::await(m_store->remove("session"));
    EXPECT_FALSE(m_inner->entries.contains("session"));
}

TEST_F(ProtectedSecureStoreTest, DamagedOrUnprotectableEntriesAreErrors) {
    m_inner->entries["not base64"] = "**";
    // Valid base64, but its 5 bytes are shorter than the 7 of the marker, so fakeUnprotect refuses
    // them.
    m_inner->entries["not sealed"] = QString::fromLatin1(QByteArray("plain").toBase64());
    EXPECT_TRUE(test::await(failsWithStorageError(m_store->read("not base64"))));
    EXPECT_TRUE(test::await(failsWithStorageError(m_store->read("not sealed"))));

    refuseProtect = true;
    EXPECT_TRUE(test::await(failsWithStorageError(m_store->write("key", "value"))));
    // A refused protection must not leave the plain value behind.
    EXPECT_FALSE(m_inner->entries.contains("key"));
}

} // namespace
} // namespace zm::embedding
