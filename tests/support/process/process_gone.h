#pragma once

#include <QFile>
#include <QString>

namespace zm::test {

// The process has ended: it is gone, or a zombie nobody has reaped yet
// (Linux, from /proc).
inline bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace zm::test
