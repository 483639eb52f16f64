/*
 * Downloads an installer into a partial file, verifies it and moves it into place. downloadRelease
 * loops over the hops: each round checks the address, sends one request and lets a Stream write
 * the body as it arrives. A redirect starts another round from byte 0, a written body is hashed
 * and renamed, and other answers end in an error. The partial file's size is the state that
 * carries over from one attempt to the next.
 */
#include "features/update/data/release_download.h"

#include "core/storage/app_data_folder.h"
#include "features/update/data/release_info.h"
#include "features/update/data/update_rejected.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zm::update {
namespace {

const QString kHostNotAllowed = QStringLiteral("安装包地址不在允许的站点里");
constexpr int kMaxRedirects = 4;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// exists() follows links and is false for one whose target is gone, so links are tested
// separately.
void removeIfPresent(const QString& path) {
    if (QFileInfo::exists(path) || isLinkPath(path))
        QFile::remove(path);
}

// The body of one answer: written to the partial file for 200, or for 206 to
// a resume; dropped for every other status.
struct Stream {
    QString partial;
    // Position of the next byte in the whole file, counting the bytes kept from an earlier
    // attempt.
    qint64 offset = 0;
    const DownloadProgress* progress = nullptr;
    // Stays null when the answer is dropped; downloadRelease takes that as a failed download.
    std::unique_ptr<QFile> file;
    // Size of the whole file, or 0 while unknown, which keeps progress silent.
    qint64 total = 0;

    // Must run before body, as it decides whether a file is opened. A 206 counts only when a range
    // was requested.
    void head(const HttpResponse& head) {
        if (head.status != 200 && !(head.status == 206 && offset > 0))
            return;
        if (head.status == 200 && offset > 0) {
            // The server ignored the range: start again from the first byte.
            removeIfPresent(partial);
            offset = 0;
        }
        file = std::make_unique<QFile>(partial);
        // Append keeps the bytes already on disk, which the 206 answer continues.
        const auto mode = offset == 0 ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append;
        if (!file->open(mode))
            throw Error(QStringLiteral("无法写入安装包"));
        bool ok = false;
        total = head.header("content-length").value_or(QByteArray()).toLongLong(&ok);
        if (!ok)
            total = 0;
        // The length of a 206 covers only the remainder: with 400 bytes kept and a content-length
        // of 600, the total is 1000.
        if (offset > 0 && total > 0)
            total += offset;
    }

    void body(QByteArrayView piece) {
        if (!file)
            return;
        // A short write, as on a full disk, would leave a gap if later pieces were still added.
        if (file->write(piece.data(), piece.size()) != piece.size())
            throw Error(QStringLiteral("无法写入安装包"));
        offset += piece.size();
        if (total > 0 && *progress)
            (*progress)(offset, total);
    }
};

std::optional<QByteArray> singleLocation(const HttpResponse& response) {
    std::optional<QByteArray> found;
    for (const auto& [name, value] : response.headers) {
        if (name.compare("location", Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return std::nullopt; // more than one: none to trust
        found = value.trimmed();
    }
    if (found && found->isEmpty())
        return std::nullopt;
    return found;
}

// The query of `reference` resolved against a link whose query is `base`:
// the reference's own, or the base's when the reference is only a fragment.
std::optional<QByteArray> resolvedQuery(const QString& reference, std::optional<QByteArray> base) {
    // Against a base query "a=1", the reference "#top" keeps "a=1" and "/next" has none.
    if (reference.isEmpty() || reference.startsWith(QLatin1Char('#')))
        return base;
    return publishedQuery(reference);
}

} // namespace

// Reads through the file's own handle, so a writer must have flushed its data before this is
// called.
QString fileSha256(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw Error(QStringLiteral("无法读取安装包"));
    return QString::fromLatin1(hash.result().toHex());
}

Task<QString> downloadRelease(QString folder, QString fileName, DownloadProgress progress,
                              QString expectedSha256, QString link, UpdateNetwork network) {
    const QUrl url(link);
    if (!releaseUrlAllowed(url))
        throw UpdateRejected(kHostNotAllowed);
    static const QRegularExpression kSha256(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    // Upper-case digits are refused too, because the result is compared as text with the
    // lower-case output of fileSha256. AppReleaseInfo::parse already lowers the published value.
    if (!kSha256.match(expectedSha256).hasMatch())
        throw UpdateRejected(QStringLiteral("发布信息里的校验值无效"));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("更新目录不可用"));

    const QString target = QDir(folder).absoluteFilePath(fileName);
    const QString partial = target + QStringLiteral(".partial");
    // Never write through a link someone left in our place.
    if (isLinkPath(partial))
        QFile::remove(partial);
    const QFileInfo existing(partial);
    // A partial file of 400 bytes makes the first request ask for "bytes=400-".
    qint64 offset = existing.isFile() ? existing.size() : 0;

    // Every client closes when this ends, however it ends.
    const auto connections = network.connections();
    // Declared after the connections it is built on, so it is destroyed before them.
    std::unique_ptr<HttpClient> client;
    QString clientOrigin;
    QUrl current = url;
    std::optional<QByteArray> currentQuery = publishedQuery(link);
    int redirects = 0;
    while (true) {
        if (!releaseUrlAllowed(current))
            throw UpdateRejected(kHostNotAllowed);
        // Hops within one origin share a client; a change of origin replaces it.
        if (const QString origin = originOf(current); !client || origin != clientOrigin) {
            client = clientFor(current, *connections, *network.clock);
            clientOrigin = origin;
        }
        HttpRequest request = getRequestFor(current, currentQuery);
        if (offset > 0)
            request.headers.emplace_back("range", "bytes=" + QByteArray::number(offset) + "-");
        // The sink's lambdas refer to this local and to progress, so it has to outlive the send
        // below. Each round gets a new one, with no file open.
        Stream stream{partial, offset, &progress, nullptr, 0};
        request.sink = BodySink{[&stream](const HttpResponse& head) { stream.head(head); },
                                [&stream](QByteArrayView piece) { stream.body(piece); }};
        const HttpResponse response = co_await client->send(std::move(request));
        const int status = response.status;

        if (isRedirect(status)) {
            const auto location = singleLocation(response);
            if (!location)
                throw UpdateRejected(QStringLiteral("下载跳转缺少地址"));
            const QString reference = QString::fromUtf8(*location);
            const QUrl next = current.resolved(QUrl(reference));
            if (!releaseUrlAllowed(next))
                throw UpdateRejected(QStringLiteral("安装包跳转到了不允许的站点"));
            // The count is raised after this test: four redirects pass with counts 0 to 3, and the
            // fifth is refused.
            if (redirects >= kMaxRedirects)
                throw UpdateRejected(QStringLiteral("下载跳转次数过多"));
            // The file and the offset are reset together; a leftover offset would request a range
            // that no longer matches the disk.
            removeIfPresent(partial);
            offset = 0;
            ++redirects;
            current = next;
            // Passes the previous hop's query, which a reference with only a fragment inherits.
            currentQuery = resolvedQuery(reference, std::move(currentQuery));
            continue;
        }

        if (stream.file) {
            // The hash below opens the file separately, so buffered bytes must reach it first.
            const bool flushed = stream.file->flush();
            stream.file->close();
            if (!flushed)
                throw Error(QStringLiteral("无法写入安装包"));
            // Covers the whole file, including bytes resumed from an earlier attempt.
            if (fileSha256(partial) != expectedSha256) {
                // Left in place, the bad bytes would be resumed by the next attempt and fail
                // again.
                QFile::remove(partial);
                throw UpdateRejected(QStringLiteral("安装包校验不一致，已删除"));
            }
            // QFile::rename does not overwrite, so an earlier download of the same name has to go
            // first.
            removeIfPresent(target);
            if (!QFile::rename(partial, target))
                throw Error(QStringLiteral("无法保存安装包"));
            co_return target;
        }

        // Reached for statuses such as 404, or 416 to a resume. Without the partial file the next
        // attempt asks for the whole installer.
        removeIfPresent(partial);
        throw UpdateRejected(QStringLiteral("下载失败（%1）").arg(status));
    }
}

} // namespace zm::update
