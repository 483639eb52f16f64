/*
 * Checks the session store over in-memory fakes whose entries, failure switches and read and write
 * counters the tests set and inspect directly. The store keeps the session it has read or written,
 * so tests that change the entry behind its back either build a new store or first make an
 * operation fail. Conditional changes compare account and device and leave the entry alone on a
 * mismatch. The device uid lives in both preferences and the secure store, and the secure copy
 * decides whether saving it succeeds.
 */
#include "core/storage/durable_id_store.h"
#include "core/storage/session_store.h"
#include "tests/support/await.h"
#include "tests/support/deep_json.h"
#include "tests/support/fake_stores.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zm;
using zm::test::await;

namespace {

// Builds a session with an empty invite code. The default tokens let tests that care about account
// and device leave them out.
Session login(QString account, QString device, QString access = "a1", QString refresh = "r1") {
    return Session{account, device, access, refresh, {}};
}

// Members are initialised in the order declared: the fakes have to come before ids and store,
// which are built from them. Each test gets its own fixture, so entries and counters start afresh.
struct SessionStoreTest : ::testing::Test {
    test::FakeSecureStore secure;
    test::FakePreferencesStore prefs;
    SharedPrefsDurableIdStore ids{prefs};
    SessionStore store{secure, ids};
};

} // namespace

TEST_F(SessionStoreTest, RoundTripAndMissingInviteCode) {
    EXPECT_FALSE(await(store.session()).has_value());
    await(store.saveSession(login("A1", "D1")));
    EXPECT_EQ(await(store.session()), login("A1", "D1"));
    // A second store over the same fakes has nothing in memory, so this session comes from the
    // stored entry.
    EXPECT_EQ(await(SessionStore(secure, ids).session()), login("A1", "D1"));

    for (
        const char* text :
        {R"({"account_no":"A","device_id":"D","access_token":"t","refresh_token":"r"})",
         R"({"account_no":"A","device_id":"D","access_token":"t","refresh_token":"r","invite_code":null})"}) {
        // Placed in the fake directly, past the store. A new store is built for each text, as one
        // that had already read would answer from memory.
        secure.entries["session"] = text;
        EXPECT_EQ(await(SessionStore(secure, ids).session())->inviteCode, QString()) << text;
    }
}

TEST_F(SessionStoreTest, KeepsWhatItReadOrWroteAndAsksAgainAfterAFailedChange) {
    secure.entries["session"] = test::storedSession();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(await(store.session())->accountNo, "A100001");
    // The stored token differs from the default "a1" in the expected login, yet the save goes
    // through because account and device match.
    EXPECT_TRUE(
        await(store.saveSessionIfMatches(login("A100001", "dev-1"), login("A100001", "dev-1", "a2"))));
    EXPECT_EQ(await(store.session())->accessToken, "a2");
    await(store.clearSession());
    EXPECT_FALSE(await(store.session()).has_value());
    await(store.saveSession(login("A1", "D1")));
    EXPECT_EQ(await(store.session()), login("A1", "D1"));
    // One read covers everything above: the repeated queries, the conditional save, the clear and
    // the save after it were answered from what the store already knew, including that there was
    // no session.
    EXPECT_EQ(secure.readsOf["session"], 1);

    // After a failed write or removal the entry may hold the old session or
    // the new one: only the store can tell.
    using Change = std::function<Task<void>(SessionStore&)>;
    const std::vector<std::pair<const char*, Change>> failing = {
        {"save", [](SessionStore& s) { return s.saveSession(login("A2", "D2")); }},
        {"save if matches",
         [](SessionStore& s) -> Task<void> {
             // Awaiting inside a small coroutine drops the bool result, so the conditional calls
             // fit the same Task<void> signature as the others.
             co_await s.saveSessionIfMatches(login("A1", "D1"), login("A1", "D1", "a9"));
         }},
        {"clear", [](SessionStore& s) { return s.clearSession(); }},
        {"clear if matches",
         [](SessionStore& s) -> Task<void> { co_await s.clearSessionIfMatches(login("A1", "D1")); }},
    };
    for (const auto& [name, change] : failing) {
        // The entry is reset to A1/D1 each round so that the conditional changes match. On a
        // mismatch they would return false without touching the entry, and nothing would throw.
        secure.entries["session"] = QString::fromUtf8(json::dump(login("A1", "D1").toJson()));
        SessionStore fresh(secure, ids);
        // This read fills the store's memory; without it the later read would prove nothing about
        // forgetting.
        EXPECT_EQ(await(fresh.session()), login("A1", "D1")) << name;
        secure.failWrites = true;
        EXPECT_THROW(await(change(fresh)), StorageError) << name;
        secure.failWrites = false;
        // A3 is neither the old session A1 nor the A2 some changes tried to save, so just a real
        // read of the entry can produce it.
        secure.entries["session"] = QString::fromUtf8(json::dump(login("A3", "D3").toJson()));
        const int reads = secure.readsOf["session"];
        EXPECT_EQ(await(fresh.session()), login("A3", "D3")) << name;
        EXPECT_EQ(secure.readsOf["session"], reads + 1) << name;
    }
}

TEST_F(SessionStoreTest, DamagedStoredSessionFailsTheRead) {
    for (const char* text :
         {"not json", "[]", R"({"account_no":"A","device_id":"D","access_token":"t"})",
          R"({"account_no":1,"device_id":"D","access_token":"t","refresh_token":"r"})",
          R"({"account_no":"A","device_id":"D","access_token":"t","refresh_token":"r","invite_code":5})"}) {
        secure.entries["session"] = text;
        // Content that cannot be parsed gives FormatError, distinct from the StorageError of a
        // failing store.
        EXPECT_THROW(await(store.session()), FormatError) << text;
    }
    secure.entries["session"] = QString::fromLatin1(test::deepJson(100'000));
    EXPECT_THROW(await(store.session()), FormatError);
    // A damaged entry is not kept: each read reports it until it is replaced.
    const int reads = secure.readsOf["session"];
    EXPECT_THROW(await(store.session()), FormatError);
    EXPECT_EQ(secure.readsOf["session"], reads + 1);
    secure.entries["session"] = test::storedSession();
    EXPECT_EQ(await(store.session())->accountNo, "A100001");
}

TEST_F(SessionStoreTest, ConditionalWritesCompareTheLoginOnly) {
    await(store.saveSession(login("A1", "D1")));
    // Same account on another device is another login.
    EXPECT_FALSE(await(store.clearSessionIfMatches(login("A1", "D2"))));
    EXPECT_TRUE(secure.entries.contains("session"));
    // Tokens do not count.
    EXPECT_TRUE(
        await(store.saveSessionIfMatches(login("A1", "D1", "old", "old"), login("A1", "D1", "a2", "r2"))));
    EXPECT_EQ(await(store.session())->accessToken, "a2");
    EXPECT_TRUE(await(store.clearSessionIfMatches(login("A1", "D1"))));
    // After a sign-out nothing matches and nothing is written.
    const int writes = secure.writes;
    EXPECT_FALSE(await(store.saveSessionIfMatches(login("A1", "D1"), login("A1", "D1", "a3", "r3"))));
    EXPECT_EQ(secure.writes, writes);
    EXPECT_FALSE(secure.entries.contains("session"));
}

TEST_F(SessionStoreTest, AFailedOperationDoesNotBlockTheNext) {
    secure.failWrites = true;
    // The switch is turned off before this task is awaited, so the save has to meet the failing
    // store during the call itself. The second save is also started before the first one's error
    // is collected.
    auto first = store.saveSession(login("A1", "D1"));
    secure.failWrites = false;
    auto second = store.saveSession(login("A2", "D2"));
    EXPECT_THROW(await(std::move(first)), StorageError);
    await(std::move(second));
    EXPECT_EQ(await(store.session())->accountNo, "A2");
}

TEST_F(SessionStoreTest, DeviceUidFallsBackToTheSecureCopyAndWritesItBack) {
    prefs.values["device_uid"] = QString(65, 'x'); // unusable: too long
    secure.entries["device_uid"] = "uid-1";
    EXPECT_EQ(await(store.deviceUid()), "uid-1");
    EXPECT_EQ(prefs.values["device_uid"], "uid-1");

    prefs.failReads = true;
    EXPECT_EQ(await(store.deviceUid()), "uid-1");
    secure.failReads = true;
    // With both copies unreadable the result is an empty value, not an exception.
    EXPECT_FALSE(await(store.deviceUid()).has_value());
}

TEST_F(SessionStoreTest, SaveDeviceUidRejectsUnusableUidsAndWritesNothing) {
    // Empty, containing a control character, and one character too long: 65 is refused here, while
    // 64 is accepted below.
    for (const QString& uid : {QString(), QStringLiteral("a\tb"), QString(65, 'u')}) {
        EXPECT_THROW(await(store.saveDeviceUid(uid)), std::invalid_argument);
    }
    EXPECT_TRUE(prefs.values.isEmpty());
    EXPECT_TRUE(secure.entries.isEmpty());

    await(store.saveDeviceUid(QString(64, 'u')));
    EXPECT_EQ(secure.entries["device_uid"], QString(64, 'u'));
    // A preferences failure is ignored; a secure-store failure reaches the caller.
    prefs.failWrites = true;
    await(store.saveDeviceUid("uid-2"));
    secure.failWrites = true;
    EXPECT_THROW(await(store.saveDeviceUid("uid-3")), StorageError);
}
