#include "features/update/data/verified_installer.h"

#include "features/update/data/release_download.h"
#include "features/update/data/update_rejected.h"

#include <QFile>

namespace zm::update {

// Elsewhere a check right before the start is what the platform offers.
struct VerifiedInstaller::Pin {};

VerifiedInstaller::VerifiedInstaller(const QString& path, const QString& expectedSha256)
    : m_path(path) {
    if (fileSha256(path) != expectedSha256) {
        QFile::remove(path);
        throw UpdateRejected(QStringLiteral("安装包校验不一致，已删除"));
    }
}

VerifiedInstaller::~VerifiedInstaller() = default;

} // namespace zm::update
