#pragma once

#include <QString>

#include <memory>

namespace zm::update {

// The downloaded installer, hashed again right before it starts: the folder
// is the user's while the program runs elevated, so the file may have been
// changed since its download was verified. On Windows it stays open,
// denying others write and delete access, until this object goes, so what
// was checked is what starts.
class VerifiedInstaller {
public:
    // Throws UpdateRejected "安装包校验不一致，已删除" after deleting the file
    // when its SHA-256 differs from `expectedSha256`; Error when it cannot be read.
    VerifiedInstaller(const QString& path, const QString& expectedSha256);
    ~VerifiedInstaller();
    VerifiedInstaller(const VerifiedInstaller&) = delete;
    VerifiedInstaller& operator=(const VerifiedInstaller&) = delete;

    const QString& path() const { return m_path; }

private:
    struct Pin;
    QString m_path;
    std::unique_ptr<Pin> m_pin;
};

} // namespace zm::update
