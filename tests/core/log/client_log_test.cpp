/*
 * Runs the client log against a temporary folder and a fixed clock to pin down where lines go and
 * when nothing is written. The fixture hands ClientLog its own MapEnv and VirtualClock, so the
 * tests steer the target through environment values, then read the file back or ask
 * ClientLog::file() for the path. A record that cannot be written is dropped without an error.
 */
#include "core/async/virtual_clock.h"
#include "core/errors/errors.h"
#include "core/log/client_log.h"
#include "core/storage/env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zm;

namespace {

struct ClientLogTest : ::testing::Test {
    QTemporaryDir root;
    MapEnv env;
    // Time stands still here, so both records of a test carry the same stamp and the whole text
    // can be compared.
    VirtualClock clock{QDateTime::fromString("2026-12-15T08:00:01.250Z", Qt::ISODateWithMs)};
    void SetUp() override {
        env.set("LOCALAPPDATA", root.path());
        ClientLog::setSources(&env, &clock);
    }
    // ClientLog holds pointers to members of this fixture, so they are withdrawn before the
    // members are destroyed.
    void TearDown() override { ClientLog::setSources(nullptr, nullptr); }
    QString logText(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(ClientLogTest, AppendsTimeStampedLinesUnderTheDataFolder) {
    ClientLog::record("first");
    ClientLog::exception("register", std::make_exception_ptr(FormatError("坏数据")), "#0 main");
    EXPECT_EQ(
        logText(root.path() + "/ZomelVPN/client.log"),
        "2026-12-15T08:00:01.250Z first\n2026-12-15T08:00:01.250Z register FormatError: 坏数据\n#0 main\n");
}

TEST_F(ClientLogTest, EmptyDataFolderFallsBackToTheTemporaryFolder) {
    env.set("LOCALAPPDATA", "");
    EXPECT_EQ(ClientLog::file(), QDir::tempPath() + "/ZomelVPN/client.log");
}

TEST_F(ClientLogTest, LinkedFolderOrFileIsNeverWritten) {
    QDir().mkpath(root.path() + "/target");
    ASSERT_TRUE(QFile::link(root.path() + "/target", root.path() + "/ZomelVPN"));
    ClientLog::record("x");
    EXPECT_FALSE(ClientLog::file().has_value());
    EXPECT_TRUE(QDir(root.path() + "/target").isEmpty());

    QFile::remove(root.path() + "/ZomelVPN");
    QDir().mkpath(root.path() + "/ZomelVPN");
    // The link's target does not exist yet, so a write that followed the link would create it.
    ASSERT_TRUE(QFile::link(root.path() + "/elsewhere.log", root.path() + "/ZomelVPN/client.log"));
    ClientLog::record("x");
    EXPECT_FALSE(QFile::exists(root.path() + "/elsewhere.log"));
}

TEST_F(ClientLogTest, OverrideAppliesOnlyInTheSelfCheck) {
    const QString custom = root.path() + "/deep/custom.log";
    // The blanks around the path are trimmed: the record below lands at the bare path.
    env.set("ZM_CLIENT_LOG", "  " + custom + " ");
    EXPECT_EQ(ClientLog::file(), root.path() + "/ZomelVPN/client.log");
    env.set("ZM_SMOKE_REGISTER", "true");
    EXPECT_EQ(ClientLog::file(), root.path() + "/ZomelVPN/client.log");
    // Only the value 1 turns the override on; "true" above did not.
    env.set("ZM_SMOKE_REGISTER", "1");
    ClientLog::record("smoke");
    EXPECT_TRUE(logText(custom).endsWith(" smoke\n"));
    env.set("ZM_CLIENT_LOG", "   ");
    EXPECT_EQ(ClientLog::file(), root.path() + "/ZomelVPN/client.log");
}

TEST_F(ClientLogTest, UnwritablePlacesAreSwallowed) {
    env.set("LOCALAPPDATA", "/proc/definitely/not/writable");
    EXPECT_NO_THROW(ClientLog::record("lost"));
}
