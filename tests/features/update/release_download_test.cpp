#include "core/network/http/transport_error.h"
#include "features/update/data/release_check.h"
#include "features/update/data/release_download.h"
#include "features/update/data/update_rejected.h"
#include "tests/features/update/release_fixture.h"
#include "tests/support/await.h"
#include "tests/support/deep_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::update;
using Answer = standin::ReleaseHost::Answer;

namespace {

// The pattern starts 7, 138, 18 and repeats only every 251 bytes, so a piece written at a wrong
// offset such as 600 or 1000 changes the content.
std::string installerBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

class DownloadTest : public test::ReleaseFixture {
protected:
    static constexpr const char* kPath = "/releases/zomel-setup.exe";

    // The installer member is declared further down but is already initialised when the
    // constructor body runs.
    DownloadTest() { releases.putFile(kPath, installer); }

    QString target() const { return folder() + QStringLiteral("/zomel-setup.exe"); }
    QString partial() const { return target() + QStringLiteral(".partial"); }

    void writeFile(const QString& path, const std::string& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    // The marker keeps a missing file apart from an empty one.
    static std::string readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    }

    // An empty digest stands for the right one, computed from the installer. The progress callback
    // refers to this fixture, so the task must finish within the test.
    Task<QString> download(QString url, std::string sha256 = {}) {
        if (sha256.empty())
            sha256 = standin::sha256Hex(installer);
        return downloadRelease(
            folder(), QStringLiteral("zomel-setup.exe"),
            [this](qint64 received, qint64 total) { progress.emplace_back(received, total); },
            QString::fromStdString(sha256), std::move(url), network());
    }
    Task<QString> download() { return download(releaseUrl(kPath)); }

    // The rejection's message, or "" when the download succeeded.
    QString rejection(Task<QString> task) {
        try {
            test::await(std::move(task));
        } catch (const UpdateRejected& error) {
            return error.message();
        }
        return {};
    }

    // One entry for each request so far, with an empty string where no range was asked for.
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto& request : releases.requests())
            out.push_back(request.range);
        return out;
    }

    const std::string installer = installerBytes(1500);
    std::vector<std::pair<qint64, qint64>> progress;
};

TEST_F(DownloadTest, FreshDownloadIsVerifiedRenamedAndReportsProgress) {
    const QString file = test::await(download());
    EXPECT_EQ(file, QFileInfo(target()).absoluteFilePath());
    EXPECT_EQ(readFile(file), installer);
    EXPECT_FALSE(QFileInfo::exists(partial()));
    EXPECT_EQ(ranges(), std::vector<std::string>{""});
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(qint64(1500), qint64(1500)));
    for (const auto& [received, total] : progress)
        EXPECT_EQ(total, 1500);
    // Direct to the release host, nothing else.
    EXPECT_EQ(*dialled, QStringList{QString::fromStdString(releases.host())});
}

TEST_F(DownloadTest, ResumesAPartialFileWithARangeAndProgressOverTheWhole) {
    writeFile(partial(), installer.substr(0, 1000));
    test::await(download());
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=1000-"});
    EXPECT_EQ(readFile(target()), installer);
    ASSERT_FALSE(progress.empty());
    // Progress counts the 1000 bytes already on disk, so even the first report lies above them.
    EXPECT_GT(progress.front().first, 1000);
    EXPECT_EQ(progress.back(), std::make_pair(qint64(1500), qint64(1500)));
}

TEST_F(DownloadTest, AResumeAnsweredWithTheWholeFileStartsAgain) {
    writeFile(partial(), installer.substr(0, 1000));
    // The answer holds all 1500 bytes although only the tail was asked for. Appending it to the
    // 1000 bytes on disk would give 2500, so the old bytes have to be dropped and the count begun
    // again.
    releases.script(kPath, Answer::ignoreRange());
    test::await(download());
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=1000-"});
    EXPECT_EQ(readFile(target()), installer);
    for (const auto& [received, total] : progress) {
        EXPECT_EQ(total, 1500);
        EXPECT_LE(received, 1500);
    }
}

TEST_F(DownloadTest, ACutDownloadKeepsItsBytesAndTheNextOneResumes) {
    // A broken connection says nothing bad about the bytes received, so unlike a bad status it
    // leaves the partial file for the next attempt.
    releases.script(kPath, Answer::cutAfter(600));
    EXPECT_THROW(test::await(download()), TransportError);
    EXPECT_EQ(readFile(partial()), installer.substr(0, 600));
    EXPECT_FALSE(QFileInfo::exists(target()));

    test::await(download());
    EXPECT_EQ(ranges(), (std::vector<std::string>{"", "bytes=600-"}));
    EXPECT_EQ(readFile(target()), installer);
}

TEST_F(DownloadTest, WithoutALengthTheDownloadCompletesWithoutProgress) {
    releases.script(kPath, Answer::unsized());
    test::await(download());
    EXPECT_EQ(readFile(target()), installer);
    // With no length there is no total to report against, so the callback stays silent.
    EXPECT_TRUE(progress.empty());
}

TEST_F(DownloadTest, BadStatusesFailAndDeleteThePartialFile) {
    struct Case {
        const char* name;
        bool withPartial;
        Answer answer;
        const char* message;
    };
    // A 206 is a success only as the answer to a range request; without one the file's beginning
    // could be missing. The cases with a partial file start from 100 valid bytes.
    const std::vector<Case> cases = {
        {"206 unasked", false, Answer::partialAlways(), "下载失败（206）"},
        {"not found", true, Answer::withStatus(404), "下载失败（404）"},
        {"server error", false, Answer::withStatus(503), "下载失败（503）"},
        {"redirect without location", true, Answer::redirect(""), "下载跳转缺少地址"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withPartial)
            writeFile(partial(), installer.substr(0, 100));
        releases.script(kPath, c.answer);
        EXPECT_EQ(rejection(download()), QString::fromUtf8(c.message));
        if (c.answer.kind != Answer::Kind::Redirect) {
            EXPECT_FALSE(QFileInfo::exists(partial()));
        }
        EXPECT_FALSE(QFileInfo::exists(target()));
    }
}

TEST_F(DownloadTest, FollowsFourRedirectsWithRelativeLocationsAndRestartsFromZero) {
    writeFile(partial(), installer.substr(0, 1000));
    // The hops cover an explicit default port, a relative location with blanks around it, and one
    // that climbs a directory: "3" against /r/2 gives /r/3, and "../s/4" against /r/3 gives /s/4.
    releases.script("/r/1", Answer::redirect("https://" + releases.host() + ":443/r/2", 301));
    releases.script("/r/2", Answer::redirect("  3  ", 307));
    releases.script("/r/3", Answer::redirect("../s/4?k=v", 308));
    releases.script("/s/4", Answer::redirect(kPath, 303));
    test::await(download(releaseUrl("/r/1")));
    EXPECT_EQ(releasePaths(), (std::vector<std::string>{"/r/1", "/r/2", "/r/3", "/s/4", kPath}));
    // The first hop resumed; the partial file was dropped at the first redirect.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=1000-", "", "", "", ""}));
    EXPECT_EQ(readFile(target()), installer);
}

TEST_F(DownloadTest, ALinksQueryIsSentExactlyAsPublished) {
    // A signed link compares the bytes: order, "+", a bare key, the case of
    // an escape and an escaped unreserved character all count.
    const std::string queries[] = {
        "token&z=1&a=%2B+x&sig=ab%2Fcd%3D",
        "%2b%2f",
        "x=%7E&y=%41",
        "sig=%3D%3D",
        "+",
        "?token",
        "&&",
        "q=%E4%B8%AD",
    };
    int n = 0;
    for (const std::string& query : queries) {
        SCOPED_TRACE(query);
        const std::string link = "/r/signed" + std::to_string(++n);
        releases.script(link, Answer::redirect(std::string(kPath) + "?" + query));
        // The host's request log grows through the loop, so each round looks only at the two
        // entries it added: the link and the redirect's target.
        const auto before = releases.requests().size();
        test::await(download(releaseUrl(link + "?" + query)));
        const auto sent = releases.requests();
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_EQ(sent[before].target, link + "?" + query);
        EXPECT_EQ(sent[before + 1].target, kPath + ("?" + query));
        EXPECT_EQ(readFile(target()), installer);
    }
    // A redirect of only a fragment keeps the query; one without a query drops it.
    releases.putFile("/r/keep", installer);
    releases.script("/r/keep", Answer::redirect("#part"));
    test::await(download(releaseUrl("/r/keep?%2b")));
    releases.script("/r/drop", Answer::redirect(kPath));
    test::await(download(releaseUrl("/r/drop?%2b")));
    const auto sent = releases.requests();
    ASSERT_GE(sent.size(), 4u);
    // The last four requests are two for /r/keep and two for /r/drop, in that order.
    EXPECT_EQ(sent[sent.size() - 4].target, "/r/keep?%2b");
    EXPECT_EQ(sent[sent.size() - 3].target, "/r/keep?%2b");
    EXPECT_EQ(sent[sent.size() - 2].target, "/r/drop?%2b");
    EXPECT_EQ(sent[sent.size() - 1].target, kPath);
}

TEST_F(DownloadTest, TheFifthRedirectIsRefusedBeforeItsTargetIsAsked) {
    // Four redirects are allowed. /r/5 is still asked, as the fourth one's target, but its own
    // redirect to /r/6 is the fifth and must not be followed.
    for (int i = 1; i <= 5; ++i)
        releases.script("/r/" + std::to_string(i), Answer::redirect("/r/" + std::to_string(i + 1)));
    EXPECT_EQ(rejection(download(releaseUrl("/r/1"))), QStringLiteral("下载跳转次数过多"));
    EXPECT_EQ(releasePaths(), (std::vector<std::string>{"/r/1", "/r/2", "/r/3", "/r/4", "/r/5"}));
}

TEST_F(DownloadTest, RedirectsOffTheReleaseHostsAreRefusedBeforeAnyRequest) {
    // In order: a foreign host, plain http, another port, a user name in the address, and a
    // foreign host that inherits the scheme.
    const std::vector<std::string> locations = {
        "https://evil.example/zomel-setup.exe",
        "http://" + releases.host() + kPath,
        "https://" + releases.host() + ":8443" + kPath,
        "https://user@" + releases.host() + kPath,
        "//evil.example/x",
    };
    for (const auto& location : locations) {
        SCOPED_TRACE(location);
        // Cleared in each round, so the check sees only this download: the release host was
        // dialled and the redirect's target was not.
        dialled->clear();
        releases.script("/moved", Answer::redirect(location));
        EXPECT_EQ(rejection(download(releaseUrl("/moved"))), QStringLiteral("安装包跳转到了不允许的站点"));
        EXPECT_EQ(*dialled, QStringList{QString::fromStdString(releases.host())});
    }
    // One request for each location, so the refused ones that point at the release host itself
    // were not asked either.
    EXPECT_EQ(releases.requests().size(), locations.size());
}

TEST_F(DownloadTest, RefusesAnAddressOrDigestBeforeAnyRequest) {
    EXPECT_EQ(rejection(download(QStringLiteral("https://evil.example/a.exe"))),
              QStringLiteral("安装包地址不在允许的站点里"));
    EXPECT_EQ(rejection(download(QStringLiteral("http://zomel-standin.example/a.exe"))),
              QStringLiteral("安装包地址不在允许的站点里"));
    // A digest must be exactly 64 lower-case hex digits. These fail by upper case, by length and
    // by a letter outside the hex range.
    for (const std::string& digest : {std::string(64, 'A'), std::string(63, 'a'), std::string(64, 'g')})
        EXPECT_EQ(rejection(download(releaseUrl(kPath), digest)), QStringLiteral("发布信息里的校验值无效"));
    EXPECT_TRUE(dialled->isEmpty());
}

TEST_F(DownloadTest, AMismatchDeletesTheDownloadAndAnExistingTargetIsReplacedOnlyAfterVerification) {
    writeFile(target(), "the previous installer");
    // The body has the right length of 1500 bytes and differs only in its last one, "x" (120)
    // instead of 94, so nothing but the digest can tell it apart.
    releases.script(kPath, Answer::replaced(installerBytes(1499) + "x"));
    EXPECT_EQ(rejection(download()), QStringLiteral("安装包校验不一致，已删除"));
    EXPECT_FALSE(QFileInfo::exists(partial()));
    // The earlier file survives because the target's name is taken over only after the digest has
    // matched.
    EXPECT_EQ(readFile(target()), "the previous installer");

    test::await(download());
    EXPECT_EQ(readFile(target()), installer);
}

TEST_F(DownloadTest, APartialFileThatIsALinkIsNeverWrittenThrough) {
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere.bin");
    writeFile(elsewhere, "keep me");
    QDir().mkpath(folder());
    // Opening the link for writing would overwrite the file it points to. Its 7 bytes must not
    // count as a partial download either, so the request carries no range.
    ASSERT_TRUE(QFile::link(elsewhere, partial()));
    test::await(download());
    EXPECT_EQ(readFile(elsewhere), "keep me");
    EXPECT_EQ(readFile(target()), installer);
    EXPECT_EQ(ranges(), std::vector<std::string>{""});
}

class ReleaseCheckTest : public test::ReleaseFixture {
protected:
    Task<std::optional<AppReleaseInfo>> check(QString base = apiBase()) {
        return fetchLatest(base, network());
    }
};

TEST_F(ReleaseCheckTest, ReadsThePublishedReleaseWithoutTokenOrAppHeaders) {
    board->publish(standin::releaseDocument("1.2.0", 160, 150, releases.url("/a.exe"), "bytes"));
    const auto release = test::await(check());
    ASSERT_TRUE(release);
    EXPECT_EQ(release->build, 160);
    EXPECT_EQ(release->sha256, QString::fromStdString(standin::sha256Hex("bytes")));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rawQuery, "platform=windows");
    // The check has to work without a login, so neither the token nor the app's version header may
    // be sent.
    EXPECT_FALSE(requests[0].headers.count("authorization"));
    EXPECT_FALSE(requests[0].headers.count("x-app-version"));

    // A document with only a version is not an error; the check returns no release.
    board->publish(standin::Json{{"version", "1.2.0"}});
    EXPECT_FALSE(test::await(check()));
}

TEST_F(ReleaseCheckTest, FailuresOfTheCheck) {
    // Nothing published: the service answers 404.
    try {
        test::await(check());
        // Reached only when nothing was thrown, so a check that succeeds here fails the test.
        ADD_FAILURE();
    } catch (const NoReleasePublished& error) {
        EXPECT_EQ(error.message(), "尚未发布正式版本，暂时没有可用的安装包。");
    }
    service.scriptFault("GET", "/v1/app/latest", standin::Fault::rawStatus(502, ""));
    try {
        test::await(check());
        ADD_FAILURE();
    } catch (const NoReleasePublished&) {
        ADD_FAILURE() << "a server error is no answer about the release";
    } catch (const UpdateRejected& error) {
        EXPECT_EQ(error.message(), "暂时无法检查更新");
    }
    try {
        test::await(check(QStringLiteral("https://api.zomel-standin.example:18443")));
        ADD_FAILURE();
    } catch (const UpdateRejected& error) {
        EXPECT_EQ(error.message(), "更新地址无效");
    }
    service.scriptFault("GET", "/v1/app/latest", standin::Fault::rawStatus(200, "<html>", "text/html"));
    EXPECT_THROW(test::await(check()), FormatError);
    // The byte 0xff never occurs in valid UTF-8, so the body is refused although its JSON
    // structure is complete.
    service.scriptFault("GET", "/v1/app/latest", standin::Fault::rawStatus(200, "{\"data\":\"\xff\"}"));
    EXPECT_THROW(test::await(check()), FormatError);
    // The body from deepJson must end in the same FormatError as the malformed ones, not in a
    // crash while parsing.
    service.scriptFault(
        "GET", "/v1/app/latest",
        standin::Fault::rawStatus(200, test::deepJson(100'000).toStdString(), "application/json"));
    EXPECT_THROW(test::await(check()), FormatError);
    // A dropped connection keeps its own error type, apart from the rejections and format errors
    // above.
    service.scriptFault("GET", "/v1/app/latest", standin::Fault::dropped());
    EXPECT_THROW(test::await(check()), TransportError);
}

} // namespace
