// The registration self-check as a real process against the stand-in.
#include "tools/service-standin/auth_endpoints.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The test below calls run five times, so in the worst case the launches together take 5 x 170 s =
// 850 s. A sixth run or a larger bound has to be weighed against the test's time-out.
constexpr int kLaunchBoundMs = 170000;

// home is declared before standin because the options lambda reads home.path() while standin is
// being constructed. Destruction runs the other way, so the service is gone before its certificate
// folder is deleted.
struct SelfCheck : ::testing::Test {
    QTemporaryDir home;
    std::shared_ptr<zm::standin::AuthBook> book = std::make_shared<zm::standin::AuthBook>();
    zm::standin::ServiceStandin standin{[this] {
        zm::standin::ServiceStandin::Options o;
        o.certificateFolder = std::filesystem::path(home.path().toStdString()) / "certs";
        return o;
    }()};

    void SetUp() override {
        standin.addEndpoints(zm::standin::authEndpoints(book));
        standin.start();
    }

    // Starts the launcher and waits for it. Returns its exit code, or -1 for a time-out or a
    // crash, so -1 never stands for an outcome the launcher chose.
    int run(const QString& base, QString* log = nullptr) {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("ZM_SMOKE_REGISTER", "1");
        env.insert("ZM_DEV_API_BASE_URL", base);
        env.insert("ZM_DEV_HOSTS",
                   QString::fromStdString(zm::standin::ServiceStandin::Options{}.host) + "=127.0.0.1");
        env.insert("ZM_DEV_CA_FILE", QString::fromStdString(standin.caFile()->string()));
        // Both data locations lie inside home, which outlives a single run, so what one run stores
        // is found by the next.
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("LOCALAPPDATA", home.path() + "/local");
        env.insert("ZM_CLIENT_LOG", home.path() + "/smoke.log");
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZM_LAUNCHER), {});
        // A whole app start under the sanitizer on a loaded two-core machine
        // took over a minute; five of these fit in the test's time-out.
        if (!process.waitForFinished(kLaunchBoundMs)) {
            ADD_FAILURE() << "the launcher did not finish within " << kLaunchBoundMs << " ms";
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (log) {
            QFile f(home.path() + "/smoke.log");
            f.open(QIODevice::ReadOnly);
            *log = QString::fromUtf8(f.readAll());
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

} // namespace

// The runs share one data folder, so their order matters: the third returns 0 only because the
// second left a session behind.
TEST_F(SelfCheck, ExitCodesTellTheOutcome) {
    const QString base = QString::fromStdString(standin.baseUrl());
    QString log;
    EXPECT_EQ(run(base, &log), 0);
    EXPECT_TRUE(log.contains(" smoke base=" + base + "\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(" smoke api ApiException: ApiException(40001")) << log.toStdString();
    EXPECT_FALSE(log.contains("marigold5"));

    standin.withState([&](auto&) { return book->acceptAnyAddress = true; });
    EXPECT_EQ(run(base, &log), 2);
    EXPECT_TRUE(log.contains("smoke unexpected success"));
    // Now a session is stored: the registration is refused locally.
    EXPECT_EQ(run(base), 0);

    EXPECT_EQ(run("http://api.zomel-standin.example", &log), 3);
    EXPECT_TRUE(log.contains("smoke config StateError"));

    // With the session still stored, the next run would be refused locally and return 0, as the
    // third did, without noticing that the service has stopped.
    QDir(home.path() + "/data").removeRecursively(); // signed out again
    standin.stop();
    EXPECT_EQ(run(base, &log), 4);
    EXPECT_TRUE(log.contains("smoke other"));
}
