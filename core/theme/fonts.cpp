#include "core/theme/fonts.h"

#include "core/theme/text_style.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

#if defined(ZM_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace zm::theme {

namespace {

const QStringList& chineseFaces() {
    static const QStringList faces{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                                   QStringLiteral("PingFang SC")};
    return faces;
}

// The face each built-in file holds. Where the system already has the same
// face (Linux builds copy these files from the system's font packages),
// registering the copy again only costs start-up time and memory. The
// Chinese face NotoSansSC is no system face and always registered.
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

// Where fontconfig finds the system's faces, a face may also be installed as
// a compressed web font (Debian's icon face comes as TTF, WOFF and WOFF2);
// the toolkit then opens the last one listed, and FreeType decompresses the
// whole face at every start (the icon face: about 27M instructions on the way
// to the first frame). The same faces' plain files are read instead. Runs
// before the toolkit's first font lookup loads fontconfig's configuration.
void leaveOutWebFonts() {
#if defined(ZM_HAVE_FONTCONFIG)
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr)
        return;
    const auto* rule = reinterpret_cast<const FcChar8*>(
        "<fontconfig><selectfont><rejectfont><glob>*.woff</glob><glob>*.woff2</glob></rejectfont>"
        "</selectfont></fontconfig>");
    if (FcConfigParseAndLoadFromMemory(config, rule, FcFalse) && FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);
#endif
}

// Registers a built-in face. One stored uncompressed is read where the
// program holds it, not copied into memory first as a file would be.
void addBuiltInFace(const QString& path) {
    const QResource stored(path);
    if (stored.isValid() && stored.compressionAlgorithm() == QResource::NoCompression)
        QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(stored.data()), qsizetype(stored.size())));
    else
        QFontDatabase::addApplicationFont(path);
}

} // namespace

void registerAppFonts() {
    static bool done = false;
    if (done)
        return;
    done = true;
    leaveOutWebFonts();
    const QDir faces(QStringLiteral(":/zm/fonts"));
    for (const QString& file : faces.entryList(QDir::Files)) {
        if (!systemHasFace(file))
            addBuiltInFace(faces.filePath(file));
    }

    // The role names also work alone (font.family: "ZmLatin"); the text
    // styles name the faces themselves, each followed by the Chinese faces.
    QFont::insertSubstitutions(QStringLiteral("ZmLatin"),
                               QStringList{QStringLiteral("Roboto")} + chineseFaces());
    QFont::insertSubstitutions(QStringLiteral("ZmDisplay"),
                               QStringList{QStringLiteral("Inter Display")} + chineseFaces());
    // Where the build found Noto Sans CJK, NotoSansSC is a built-in cut of
    // its SC face holding only the characters of the app's own texts: a few
    // hundred KB read at start instead of the system's 65k-glyph faces,
    // which then open only for a character the cut lacks (the text styles
    // name them after NotoSansSC). Elsewhere NotoSansSC names no face and
    // stands for the system's Chinese faces.
    QFont::insertSubstitutions(QStringLiteral("NotoSansSC"), chineseFaces());

    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setFont(namedStyle(u"bodyMedium")->font());
}

} // namespace zm::theme
