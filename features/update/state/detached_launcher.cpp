/*
 * Hands the program to QProcess and turns a refused start into an Error; a relative path is
 * rejected first, so no search path decides what runs.
 */
#include "features/update/state/detached_launcher.h"

#include "core/errors/errors.h"

#include <QDir>
#include <QProcess>

#include <stdexcept>

namespace zm::update {

void QtDetachedLauncher::startDetached(const QString& program, const QStringList& arguments) {
    if (!QDir::isAbsolutePath(program))
        throw std::invalid_argument("program path must be absolute");
    if (!QProcess::startDetached(QDir::toNativeSeparators(program), arguments))
        throw Error(QStringLiteral("无法启动安装包"));
}

} // namespace zm::update
