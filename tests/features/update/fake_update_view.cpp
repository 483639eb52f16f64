/*
 * Throws before recording when told to fail; otherwise stores the start with the program's bytes,
 * left empty if the file cannot be opened.
 */
#include "tests/features/update/fake_update_view.h"

#include "core/errors/errors.h"

#include <QFile>

namespace zm::test {

void FakeDetachedLauncher::startDetached(const QString& program, const QStringList& arguments) {
    if (fail)
        throw Error(QStringLiteral("无法启动安装包"));
    QFile file(program);
    starts.push_back({program, arguments, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
}

} // namespace zm::test
