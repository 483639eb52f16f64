#include "core/theme/fonts.h"

#include "core/theme/text_style.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace zm::theme {

namespace {

const QStringList& chineseFaces() {
    static const QStringList faces{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                                   QStringLiteral("PingFang SC")};
    return faces;
}

// The face each built-in file holds. Where the system already has the same
// face (Linux builds copy these files from the system's font packages),
// registering the copy again only costs start-up time and memory.
struct BuiltInFace {
    QLatin1StringView file;
    QLatin1StringView family;
    QLatin1StringView style;
};

constexpr BuiltInFace kBuiltInFaces[] = {
    {QLatin1StringView("Roboto-Regular.ttf"), QLatin1StringView("Roboto"), QLatin1StringView("Regular")},
    {QLatin1StringView("Roboto-Medium.ttf"), QLatin1StringView("Roboto"), QLatin1StringView("Medium")},
    {QLatin1StringView("Roboto-Bold.ttf"), QLatin1StringView("Roboto"), QLatin1StringView("Bold")},
    {QLatin1StringView("InterDisplay-Regular.otf"), QLatin1StringView("Inter Display"),
     QLatin1StringView("Regular")},
    {QLatin1StringView("MaterialIcons-Regular.ttf"), QLatin1StringView("Material Icons"),
     QLatin1StringView("Regular")},
};

bool systemHasFace(const QString& file) {
    for (const BuiltInFace& face : kBuiltInFaces) {
        if (face.file == file)
            return QFontDatabase::styles(face.family).contains(face.style);
    }
    return false;
}

} // namespace

void registerAppFonts() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const QDir faces(QStringLiteral(":/zm/fonts"));
    for (const QString& file : faces.entryList(QDir::Files)) {
        if (!systemHasFace(file))
            QFontDatabase::addApplicationFont(faces.filePath(file));
    }

    // The role names also work alone (font.family: "ZmLatin"); the text
    // styles name the faces themselves, each followed by the Chinese faces.
    QFont::insertSubstitutions(QStringLiteral("ZmLatin"),
                               QStringList{QStringLiteral("Roboto")} + chineseFaces());
    QFont::insertSubstitutions(QStringLiteral("ZmDisplay"),
                               QStringList{QStringLiteral("Inter Display")} + chineseFaces());
    QFont::insertSubstitutions(QStringLiteral("NotoSansSC"), chineseFaces());

    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setFont(namedStyle(u"bodyMedium")->font());
}

} // namespace zm::theme
