/*
 * Loads the bundled font files, gives the role names their substitute faces and sets the
 * application's default font, all on the first call only.
 */
#include "app/theme/fonts.h"

#include "app/theme/text_style.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace zm::theme {

namespace {

// The order is the order of preference: a substitute is used when the faces before it are not
// available.
const QStringList& chineseFaces() {
    static const QStringList faces{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                                   QStringLiteral("PingFang SC")};
    return faces;
}

} // namespace

void registerAppFonts() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const QDir faces(QStringLiteral(":/zm/fonts"));
    for (const QString& file : faces.entryList(QDir::Files))
        QFontDatabase::addApplicationFont(faces.filePath(file));

    // The role names also work alone (font.family: "ZmLatin"); the text
    // styles name the faces themselves, each followed by the Chinese faces.
    QFont::insertSubstitutions(QStringLiteral("ZmLatin"),
                               QStringList{QStringLiteral("Roboto")} + chineseFaces());
    QFont::insertSubstitutions(QStringLiteral("ZmDisplay"),
                               QStringList{QStringLiteral("Inter Display")} + chineseFaces());
    QFont::insertSubstitutions(QStringLiteral("NotoSansSC"), chineseFaces());

    // The default font is set only if a QGuiApplication exists at the first call. A later call
    // does not make up for it, because done is already set.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setFont(namedStyle(u"bodyMedium")->font());
}

} // namespace zm::theme
