/*
 * Exercises the session controller against a real local service, with in-memory stores in place of
 * the device's own. The fixture starts the service, fills a provider container with overrides, and
 * records the reset hooks as they run. Tests change the service's book through withState, act
 * through the controller, and then compare three views: the session state, the entries of the
 * secure store and the requests the service received. A test that needs an account seeds it before
 * signing in, and reads the session state once so that loading has finished before the first
 * action.
 */
#include "core/async/virtual_clock.h"
#include "core/log/client_log.h"
#include "core/network/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "core/storage/env.h"
#include "features/session/state/session_controller.h"
#include "features/session/state/session_reset_hooks.h"
#include "tests/features/support/standin_client.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tools/service-standin/auth_endpoints.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zm;
using zm::test::await;

namespace {

const QString kAddress = QStringLiteral("TXYZopqr123456789abcdefghijkmLMNPQ");
const QString kPassword = QStringLiteral("correct horse 9");

// The stand-in with the sign-in endpoints, and a container whose stores are
// in memory and whose API client trusts only the stand-in's CA.
struct SessionFixture : ::testing::Test {
    // Shared with the endpoints added in SetUp, so a change a test makes to the book while the
    // service runs affects the answers that follow.
    std::shared_ptr<standin::AuthBook> book = std::make_shared<standin::AuthBook>();
    standin::ServiceStandin standin{standin::ServiceStandin::Options{}};
    std::shared_ptr<test::FakeSecureStore> secure = std::make_shared<test::FakeSecureStore>();
    std::shared_ptr<test::FakePreferencesStore> prefs = std::make_shared<test::FakePreferencesStore>();
    std::shared_ptr<test::FixedResolver> resolver = test::standinResolver();
    // Names of the reset steps in the order they ran. It grows over the whole test, so two
    // sign-outs leave two rounds in it.
    std::vector<std::string> resetLog;
    std::unique_ptr<ProviderContainer> container;

    void SetUp() override {
        standin.addEndpoints(standin::authEndpoints(book));
        standin.start();
        auto hooks = std::make_shared<SessionResetHooks>();
        for (const char* step : {"forgetSelectedNode", "connectionController", "nodes", "latency", "failure"})
            hooks->clearConnectionState.push_back([this, step](const Ref&) {
                // The name is recorded before the throw, so the failing step "nodes" still shows
                // up in the log. If "latency" and "failure" follow it, the failure did not end the
                // round.
                resetLog.push_back(step);
                if (std::string(step) == "nodes")
                    throw std::runtime_error("a failing step does not stop the others");
            });
        // The unreachable co_return is what makes this lambda a coroutine. Without it the throw
        // would leave the call directly, instead of reaching the caller through the Task.
        hooks->disconnectEngine = [this](const Ref&) -> Task<void> {
            resetLog.push_back("disconnect");
            throw std::runtime_error("ignored");
            co_return;
        };
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStoreProvider.overrideWithValue(secure),
            preferencesStoreProvider.overrideWithValue(prefs),
            sessionResetHooksProvider.overrideWithValue(hooks),
            test::standinApiClient(standin, resolver),
        });
    }
    void TearDown() override {
        // The container goes first, so its providers are torn down while the service they talk to
        // is still running.
        container.reset();
        standin.stop();
    }

    std::shared_ptr<SessionController> controller() { return container->notifier(sessionProvider); }
    // Waits until the provider has a value, so a bare state() call with its result dropped serves
    // to finish the initial load before a test acts.
    std::optional<Session> state() { return await(container->future(sessionProvider)); }
    int requestsTo(const char* path) { return standin.count("POST", path); }
    // Adds an account that can sign in with kAddress and kPassword, or through restore with
    // "secret-1". A test that needs the device limit to be reached passes a smaller one.
    void seedAccount(int deviceLimit = 3) {
        standin.withState([&](standin::State&) {
            book->accounts.push_back(
                {"A200001", kAddress.toStdString(), kPassword.toStdString(), "secret-1", {}, deviceLimit});
            return 0;
        });
    }
};

} // namespace

TEST_F(SessionFixture, RegistrationSignsInAndLaterSignedRequestsAreAccepted) {
    // The watch is held until the test ends, so the session provider keeps a listener between the
    // separate awaits.
    auto watch = container->watch(sessionProvider);
    EXPECT_FALSE(state().has_value());
    standin.withState([&](auto&) { return book->acceptAnyAddress = false; });
    await(controller()->registerWithAddress("  " + kAddress + " ", "longpassword"));
    const auto session = state();
    ASSERT_TRUE(session.has_value());
    EXPECT_FALSE(session->inviteCode.isEmpty());
    // The last request must still be the registration here, so its body is checked before
    // changePassword sends another one.
    const auto& requests = standin.requests();
    const auto body = standin::Json::parse(requests.back().body);
    EXPECT_EQ(body["address"], kAddress.toStdString()); // trimmed
    // This checks the order of the fields as sent: device_uid comes first. It needs a Json type
    // that keeps the order of the text, since sorted keys would put address first.
    EXPECT_EQ(std::vector<std::string>({body.begin().key()}), std::vector<std::string>{"device_uid"});
    // A signed, authenticated request of the new session.
    await(container->read(authApiProvider)->changePassword("longpassword", "newpassword1"));
    // Read after the password change, so it also shows that the session made with the old password
    // is still accepted.
    const auto me = await(container->future(meProvider));
    EXPECT_EQ(me["account_no"], session->accountNo.toStdString());
}

// The dev run shows each new account's key only in the stand-in's lines.
TEST_F(SessionFixture, TheAccountKeyNotedAtRegistrationRestoresTheAccount) {
    std::vector<std::string> notes;
    standin.withState([&](auto&) {
        // The callback refers to the local notes, so no account may be registered once the test
        // body has ended.
        book->note = [&notes](const std::string& line) { notes.push_back(line); };
        return 0;
    });
    auto watch = container->watch(sessionProvider);
    await(controller()->registerWithAddress(kAddress, "longpassword"));
    const QString accountNo = state()->accountNo;
    await(controller()->signOut());
    ASSERT_FALSE(state().has_value());
    // One registration and one sign-out must leave exactly one line. The assertion also guards the
    // notes[0] accesses below.
    ASSERT_EQ(notes.size(), 1u);
    const std::string marker = "account key (restore): ";
    const auto at = notes[0].find(marker);
    ASSERT_NE(at, std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find(accountNo.toStdString()), std::string::npos) << notes[0];
    // The key is taken as everything after the marker, so it has to be the last thing on the line.
    // The marker is 23 characters long: found at position 10, it puts the start of the key at 33.
    await(controller()->restore(QString::fromStdString(notes[0].substr(at + marker.size()))));
    EXPECT_EQ(state()->accountNo, accountNo);
}

TEST_F(SessionFixture, DeviceLimitOffersReplacementAndReplacingSignsIn) {
    seedAccount(1);
    standin.withState([&](auto&) {
        // With a limit of 1, this one device already fills the account, so the sign-in below has
        // no place left.
        book->accounts.back().devices.push_back({"dev-old", "uid-old", "Old PC"});
        return 0;
    });
    auto watch = container->watch(sessionProvider);
    state();
    try {
        await(controller()->loginWithPassword(kAddress, kPassword));
        // FAIL returns from the test function and does not throw, so the handler below cannot
        // swallow it.
        FAIL() << "expected the device limit";
    } catch (const DeviceLimitReached& limit) {
        EXPECT_EQ(limit.deviceLimit(), 1);
        ASSERT_EQ(limit.devices().size(), 1u);
        EXPECT_EQ(limit.message(),
                  QStringLiteral("设备数量已达上限（最多 1 台）。请选择一台旧设备移除后再登录。"));
        EXPECT_FALSE(state().has_value());
        // The ticket carried by the exception stands in for the address and password, which are
        // not given again. Waiting inside a handler works because await is an ordinary call;
        // co_await is not allowed there.
        await(controller()->replaceDevice(limit.restoreTicket(), "dev-old"));
    }
    EXPECT_EQ(state()->accountNo, "A200001");
}

TEST_F(SessionFixture, RestoreKeepsNoInvitationCode) {
    seedAccount();
    auto watch = container->watch(sessionProvider);
    state();
    // The spaces and the line break around the key must be removed before it is compared, as
    // happens when a key is pasted. Unlike a registration, a restored session carries no
    // invitation code.
    await(controller()->restore("  secret-1\n"));
    EXPECT_EQ(state()->accountNo, "A200001");
    EXPECT_TRUE(state()->inviteCode.isEmpty());
}

TEST_F(SessionFixture, PasswordResetRotatesTheIdentityOncePerChallenge) {
    seedAccount();
    auto watch = container->watch(sessionProvider);
    state();
    const auto auth = container->read(authApiProvider);
    const auto challenge = await(auth->startPasswordReset(" " + kAddress));
    EXPECT_FALSE(challenge.payTo.isEmpty());
    EXPECT_TRUE(challenge.expiresAt.isValid());
    // The challenge is not paid yet, so the service refuses. This first attempt is still needed:
    // it settles the device identity that the second attempt has to reuse.
    EXPECT_THROW(await(controller()->completePasswordReset(challenge.challengeId, "brand new 1")),
                 ApiException);
    // Read after the refused attempt, not before it, because that attempt may itself have replaced
    // the identity.
    const auto uidAfterFirst = secure->entries.value("device_uid");
    standin.withState([&](auto&) { return book->challenges.back().paid = true; });
    await(controller()->completePasswordReset(challenge.challengeId, "brand new 1"));
    EXPECT_EQ(secure->entries.value("device_uid"), uidAfterFirst); // same challenge: same identity
    EXPECT_EQ(state()->accountNo, "A200001");
}

// A restore while signed in is turned down by the client itself. The unchanged request count shows
// that nothing was sent, and the unchanged uid and key show that the refusal came before any new
// identity was made.
TEST_F(SessionFixture, LocalRefusalsSendNothingAndRotateNothing) {
    seedAccount();
    auto watch = container->watch(sessionProvider);
    state();
    await(controller()->loginWithPassword(kAddress, kPassword));
    const auto uid = secure->entries.value("device_uid");
    const auto key = secure->entries.value("device_key_p256_v1");
    const int before = requestsTo("/v1/auth/restore");
    try {
        await(controller()->restore("secret-1"));
        FAIL();
    } catch (const ApiException& e) {
        EXPECT_EQ(e.code(), 40901);
        EXPECT_EQ(e.message(), QStringLiteral("请先退出当前账户，再恢复账户"));
    }
    EXPECT_EQ(requestsTo("/v1/auth/restore"), before);
    EXPECT_EQ(secure->entries.value("device_uid"), uid);
    EXPECT_EQ(secure->entries.value("device_key_p256_v1"), key);
}

TEST_F(SessionFixture, ServiceConflictRotatesOnceAndRetries) {
    seedAccount();
    auto watch = container->watch(sessionProvider);
    state();
    // The identity the client presents first is one the service has seen.
    const auto uid = await(container->read(sessionStoreProvider)->deviceUid());
    // A fresh store may hold no uid yet. One is then saved by hand, so that the test knows which
    // uid the first request will carry.
    const QString first = uid.value_or(QStringLiteral("uid-seen"));
    if (!uid)
        await(container->read(sessionStoreProvider)->saveDeviceUid(first));
    // insert returns a pair, and its second member says whether the uid was new; it only serves as
    // the callback's return value.
    standin.withState([&](auto&) { return book->knownDeviceUids.insert(first.toStdString()).second; });
    await(controller()->loginWithPassword(kAddress, kPassword));
    EXPECT_NE(secure->entries.value("device_uid"), first);
    // Two requests: the first carries the known uid and is refused, the second carries a new one
    // and succeeds. A third would mean that the client rotates more than once.
    EXPECT_EQ(requestsTo("/v1/auth/address/login"), 2);
    EXPECT_TRUE(state().has_value());
}

TEST_F(SessionFixture, ASecondSignInWhileOneRunsIsRefusedAtOnce) {
    seedAccount();
    auto watch = container->watch(sessionProvider);
    state();
    // The Task is kept without being awaited, so the busy mark must be in force before anyone
    // waits for the first sign-in.
    auto first = controller()->loginWithPassword(kAddress, kPassword);
    try {
        await(controller()->loginWithPassword(kAddress, kPassword));
        FAIL();
    } catch (const ApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("正在登录，请稍候"));
    }
    // The refused second call must not disturb the first, which still has to complete and sign in.
    await(std::move(first));
    EXPECT_TRUE(state().has_value());
}

TEST_F(SessionFixture, SessionLossResetsInOrderSignsOutAndDisconnects) {
    seedAccount();
    auto watch = container->watch(sessionProvider);
    state();
    await(controller()->loginWithPassword(kAddress, kPassword));
    // The service drops the session on its side only. The client learns of it from the next
    // authenticated request, which is why meProvider is read next.
    standin.loseSession("A200001", 40107);
    EXPECT_THROW(await(container->future(meProvider)), ApiException);
    EXPECT_FALSE(state().has_value());
    EXPECT_FALSE(secure->entries.contains("session"));
    // The five connection steps come first and the engine last. Both "nodes" and "disconnect"
    // throw in this fixture, yet the session has ended and its stored entry is gone.
    EXPECT_EQ(resetLog, (std::vector<std::string>{"forgetSelectedNode", "connectionController", "nodes",
                                                  "latency", "failure", "disconnect"}));
}

TEST_F(SessionFixture, SignOutTwiceStaysSignedOutAndKeepsTheDeviceIdentity) {
    seedAccount();
    auto watch = container->watch(sessionProvider);
    state();
    await(controller()->loginWithPassword(kAddress, kPassword));
    const auto uid = secure->entries.value("device_uid");
    // The entry cannot be deleted during the first sign-out. The second one runs after the store
    // works again, while the client already counts as signed out.
    secure->failingKeys.insert("session"); // deleting fails: sign-out still completes
    await(controller()->signOut());
    secure->failingKeys.clear();
    await(controller()->signOut());
    EXPECT_FALSE(state().has_value());
    EXPECT_EQ(secure->entries.value("device_uid"), uid);
    // Two rounds of five steps make 10, so signing out again repeats the reset even without a
    // session. A disconnect in each round would make it 12.
    EXPECT_EQ(resetLog.size(), 10u); // no engine disconnect on sign-out
}

TEST_F(SessionFixture, FailedSignInLogsNoPassword) {
    seedAccount();
    QTemporaryDir logs;
    MapEnv env({{"LOCALAPPDATA", logs.path()}});
    // ClientLog keeps a pointer to the local env, so the sources are set back to null below before
    // env goes out of scope.
    ClientLog::setSources(&env, nullptr);
    auto watch = container->watch(sessionProvider);
    state();
    const QString typed = QStringLiteral("wrong-but-secret-77");
    try {
        await(controller()->loginWithPassword(kAddress, typed));
        FAIL();
    } catch (...) {
        ClientLog::exception("login", std::current_exception());
    }
    ClientLog::setSources(nullptr, nullptr);
    QFile log(logs.path() + "/ZomelVPN/client.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The refusal must be logged with its code, so the check that the password is absent is not
    // met merely by an empty log.
    EXPECT_TRUE(text.contains("login ApiException: ApiException(40104")) << text.toStdString();
    EXPECT_FALSE(text.contains(typed));
}

TEST_F(SessionFixture, InviteHintIsAlwaysNone) {
    EXPECT_FALSE(await(container->future(inviteHintProvider)).has_value());
}
