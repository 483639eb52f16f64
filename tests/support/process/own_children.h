#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace zm::test {

// The names of this process's child processes that are still running (Linux,
// from /proc): one entry a child, zombies left out.
inline QStringList runningChildren() {
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ...": the name may hold spaces and parentheses.
            const QByteArray text = stat.readAll();
            const qsizetype open = text.indexOf('(');
            const qsizetype close = text.lastIndexOf(')');
            if (open < 0 || close < open || text.mid(close + 2, 1) == "Z")
                continue;
            names.push_back(QString::fromUtf8(text.mid(open + 1, close - open - 1)));
        }
    }
    return names;
}

} // namespace zm::test
