#pragma once

// A folder on a file system that really runs full: a tmpfs of a few KiB,
// mounted in this process's own mount namespace (so nothing outside the
// test sees it, and it goes with the process). Making the namespace needs
// CAP_SYS_ADMIN; the suite runs as root. A test that cannot have one skips
// with the reason, unless it runs as root, where that is a fault of the
// machine and fails.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zm::test {

class FullDisk {
public:
    // 16 KiB: four pages, room for the few documents a test writes first.
    // Mounted on a folder of its own, or on `mountPoint` (which must exist).
    explicit FullDisk(const QString& mountPoint = QString())
        : m_path(mountPoint.isEmpty() ? m_dir.path() : mountPoint) {
        if (::unshare(CLONE_NEWNS) != 0) {
            m_problem =
                QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Private: the mount below never reaches the machine's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "mode=0700,size=16k") != 0) {
            m_problem =
                QStringLiteral("no tmpfs mount: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~FullDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when the file system is there.
    const QString& problem() const { return m_problem; }
    const QString& path() const { return m_path; }

    // Takes every free block; true when the file system is then full.
    bool fill() {
        const QByteArray name = QFile::encodeName(m_path + QStringLiteral("/.filler"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray page(4096, 'f');
        while (::write(fd, page.constData(), page.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_problem;
    bool m_mounted = false;
};

// Skips (or, as root, fails) the test when the full file system cannot be had.
#define ZM_REQUIRE_FULL_DISK(disk)                                                                           \
    do {                                                                                                     \
        if (!(disk).problem().isEmpty()) {                                                                   \
            if (::geteuid() == 0)                                                                            \
                FAIL() << "a full file system is needed and root cannot mount one: "                         \
                       << (disk).problem().toStdString();                                                    \
            GTEST_SKIP() << "skipped: a full file system needs a mount namespace ("                          \
                         << (disk).problem().toStdString() << ")";                                           \
        }                                                                                                    \
    } while (false)

} // namespace zm::test
