// Windows: the installer stays open, denying others write and delete access,
// from its check until it has started.
#include "features/update/data/verified_installer.h"

#include "features/update/data/release_download.h"
#include "features/update/data/update_rejected.h"
#include "platform/win32/pinned_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace zm::update {

struct VerifiedInstaller::Pin {
    win32::PinnedFile file;
};

namespace {

// Hashes through the pinned handle itself: no second open could see other bytes.
QString pinnedSha256(win32::PinnedFile& file) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (true) {
        const auto got = file.read(buffer.data(), std::size_t(buffer.size()));
        if (!got)
            throw Error(QStringLiteral("无法读取安装包"));
        if (*got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), qsizetype(*got)));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

VerifiedInstaller::VerifiedInstaller(const QString& path, const QString& expectedSha256)
    : m_path(path) {
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    auto file = win32::PinnedFile::open(native);
    if (!file)
        throw Error(QStringLiteral("无法读取安装包"));
    if (pinnedSha256(*file) != expectedSha256) {
        file->close();
        QFile::remove(path);
        throw UpdateRejected(QStringLiteral("安装包校验不一致，已删除"));
    }
    m_pin = std::make_unique<Pin>(Pin{std::move(*file)});
}

VerifiedInstaller::~VerifiedInstaller() = default;

} // namespace zm::update
