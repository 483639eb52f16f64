#pragma once

#include "core/async/task.h"
#include "features/update/data/update_network.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace zm::update {

// (bytes received so far, total bytes); called only while the total is known.
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

// Fetches a release installer into `folder` as `fileName` and returns the
// verified file's absolute path. Writes only "<fileName>.partial", resumes
// from it with a range request, follows at most four redirects itself after
// checking each hop against the release hosts, and renames the partial file
// only when the SHA-256 of the whole file equals `expectedSha256`.
// Refusals are UpdateRejected; transport errors pass unchanged and leave
// the partial file for the next attempt.
// `link` is the URL as published: its query is sent byte for byte.
Task<QString> downloadRelease(QString folder, QString fileName, DownloadProgress progress,
                              QString expectedSha256, QString link, UpdateNetwork network);

// Lower-case hexadecimal SHA-256 of a file's content; throws Error when it cannot be read.
QString fileSha256(const QString& path);

} // namespace zm::update
