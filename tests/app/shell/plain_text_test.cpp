// Every text of the app is plain text: service and user text must never be
// read as markup; no screen decides on a state's number, and none names a
// route. This walks every QML file of the app's resources.

#include "app/shell/app_shell.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zm::shell {
namespace {

// The two shared text views, which set the plain format themselves.
const QStringList kTextViews{QStringLiteral("ZmText.qml"), QStringLiteral("ZmSelectableText.qml")};

QStringList appQmlFiles() {
    QStringList files;
    QDirIterator it(QStringLiteral(":/qt/qml/Zomel"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QString withoutComments(QString text) {
    static const QRegularExpression block(QStringLiteral("/\\*.*?\\*/"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression line(QStringLiteral("//[^\\n]*"));
    return text.remove(block).remove(line);
}

TEST(PlainText, NoQmlFileMakesATextItemThatCouldRenderRichText) {
    const QStringList files = appQmlFiles();
    ASSERT_GE(files.size(), 40) << "the app's QML modules are not in the resources";
    // A text element written directly (Text { … }, Label { … }, T.TextArea { … }).
    static const QRegularExpression rawText(
        QStringLiteral("(?:^|[^\\w.])(?:\\w+\\.)?(Text|Label|TextEdit|TextArea)\\s*\\{"));
    static const QRegularExpression format(QStringLiteral("textFormat\\s*:\\s*([\\w.]+)"));
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = withoutComments(QString::fromUtf8(file.readAll()));
        const QString name = path.section(u'/', -1);
        const auto uses = rawText.globalMatch(source);
        if (kTextViews.contains(name)) {
            const auto set = format.match(source);
            ASSERT_TRUE(set.hasMatch()) << name.toStdString();
            EXPECT_TRUE(set.captured(1).endsWith(QStringLiteral(".PlainText"))) << name.toStdString();
            continue;
        }
        EXPECT_FALSE(uses.hasNext()) << path.toStdString() << " makes its own text item; use ZmText";
        auto formats = format.globalMatch(source);
        while (formats.hasNext()) {
            const auto set = formats.next();
            EXPECT_TRUE(set.captured(1).endsWith(QStringLiteral(".PlainText")))
                << path.toStdString() << " sets " << set.captured(1).toStdString();
        }
    }
}

TEST(PlainText, EveryQmlFileOfTheAppCompiles) {
    useAppQmlModules();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    for (const QString& path : appQmlFiles()) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + path));
        EXPECT_EQ(component.status(), QQmlComponent::Ready)
            << path.toStdString() << ": " << component.errorString().toStdString();
    }
}

// States reach QML by name (VpnStatus.Connected, OverlayEntry.Sheet): a
// number compared there would change meaning with a reorder of the enum, and
// a word would stop matching unseen when the model's name for it changes.
TEST(PlainText, NoQmlFileComparesAStateWithANumberOrAWord) {
    static const QRegularExpression numbered(
        QStringLiteral("\\w*(?:status|kind)\\s*(?:===|!==|==|!=|>=|<=|>|<)\\s*-?\\d|"
                       "\\.(?:body|kind|action|mode)\\s*(?:===|!==|==|!=)\\s*[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& path : appQmlFiles()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = withoutComments(QString::fromUtf8(file.readAll()));
        const auto found = numbered.match(source);
        EXPECT_FALSE(found.hasMatch()) << path.toStdString() << ": " << found.captured().toStdString();
    }
}

// Pages lead on through their models' named actions, which know the routes
// (core/ui/routes.h); QML may only go back.
TEST(PlainText, NoQmlFileNamesARouteOrNavigatesByPath) {
    static const QRegularExpression byPath(
        QStringLiteral("\\bNav\\s*\\.\\s*(?:go|push)\\s*\\(|[\"']/|\\.open\\s*\\(\\s*[\"']"));
    for (const QString& path : appQmlFiles()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = withoutComments(QString::fromUtf8(file.readAll()));
        const auto found = byPath.match(source);
        EXPECT_FALSE(found.hasMatch()) << path.toStdString() << ": " << found.captured().toStdString();
    }
}

} // namespace
} // namespace zm::shell
