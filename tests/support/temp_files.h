#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace zm::test {

// Files a test writes (QML mostly), removed with it.
struct TempFiles {
    QTemporaryDir dir;
    // The file's address once written.
    QUrl write(const QString& name, const char* text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return QUrl::fromLocalFile(file.fileName());
    }
};

} // namespace zm::test
