/*
 * Checks the theme from its values up to drawn pixels: field borders, text styles, font selection
 * and the QML controls. The first tests work on plain C++ values and small images, while those
 * that use fonts or QML call useThemeModule first. Control tests load a snippet of QML into a
 * scene, find items by objectName, then click, hover or change a property and look at the
 * properties, positions or colours that result. An image grabbed from the scene is a snapshot, so
 * it has to be taken while the state being checked is on screen.
 */
#include "core/theme/field_border.h"
#include "core/theme/field_border_item.h"
#include "core/theme/fonts.h"
#include "core/theme/text_style.h"
#include "core/theme/theme.h"
#include "core/views/palette.h"
#include "tests/support/qml_scene.h"

#include <QAccessible>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// The registrations of the C++ types of Zomel.Theme and of Zomel.Ui, which
// the dialog frame imports (qmltyperegistrar), referred to so that the
// static libraries' units holding them are linked in.
void qml_register_types_Zomel_Theme();
// Declared at global scope: inside zm::theme the same name would be a different function, and the
// link would fail.
void qml_register_types_Zomel_Ui();

namespace zm::theme {
namespace {

// What the app does for its theme before loading QML: the modules' types
// and the built-in fonts.
void useThemeModule() {
    // The functions are not called, only their addresses taken. Storing these in volatile
    // variables keeps the compiler from dropping the references, and with them the linker's reason
    // to pull in the units.
    volatile auto theme = &qml_register_types_Zomel_Theme;
    volatile auto ui = &qml_register_types_Zomel_Ui;
    Q_UNUSED(theme)
    Q_UNUSED(ui)
    registerAppFonts();
}

using State = ZmFieldBorder::State;

QColor rgba(QRgb value) {
    return palette::colour(value);
}

TEST(FieldBorder, EachFieldStateHasItsSide) {
    struct Case {
        bool enabled, focused, error;
        State state;
        QRgb colour;
        qreal width;
    };
    // The last row fixes the precedence: a disabled field stays Disabled even with focus and an
    // error. Among enabled fields an error decides the colour, and focus makes the line thicker:
    // 1.6 instead of 1.
    const Case cases[] = {
        {true, false, false, State::Enabled, palette::kInk18, 1},
        {true, true, false, State::Focused, palette::kMoss, 1.8},
        {true, false, true, State::Error, palette::kSignalRed, 1},
        {true, true, true, State::FocusedError, palette::kSignalRed, 1.6},
        {false, true, true, State::Disabled, palette::kInk10, 1},
    };
    for (const auto& c : cases) {
        const State state = ZmFieldBorder::stateOf(c.enabled, c.focused, c.error);
        EXPECT_EQ(state, c.state);
        const auto border = ZmFieldBorder::forState(state);
        EXPECT_EQ(border.side().colour, rgba(c.colour));
        EXPECT_DOUBLE_EQ(border.side().width, c.width);
        EXPECT_DOUBLE_EQ(border.radius(), 18);
        // The insets follow the line width, so a focused field has 1.8 on each side where an idle
        // one has 1.
        EXPECT_EQ(border.insets(), QMarginsF(c.width, c.width, c.width, c.width));
    }
}

TEST(FieldBorder, ScalesInterpolatesCopiesAndCompares) {
    // Both ends are chosen so that the midpoint is exact: width (1 + 3) / 2 = 2, radius (18 + 10)
    // / 2 = 14, red (0 + 200) / 2 = 100 and alpha (255 + 55) / 2 = 155.
    const ZmFieldBorder a(BorderSide{QColor(0, 0, 0, 255), 1}, 18);
    const ZmFieldBorder b(BorderSide{QColor(200, 100, 50, 55), 3}, 10);

    const auto half = a.scaled(0.5);
    EXPECT_DOUBLE_EQ(half.side().width, 0.5);
    EXPECT_DOUBLE_EQ(half.radius(), 9);
    // Scaled to zero, the side changes its style to None as well, so the result counts as no
    // border and not as a line of width 0.
    EXPECT_EQ(a.scaled(0).side().style, BorderSide::Style::None);

    const auto mid = ZmFieldBorder::lerp(a, b, 0.5);
    EXPECT_DOUBLE_EQ(mid.side().width, 2);
    EXPECT_DOUBLE_EQ(mid.radius(), 14);
    EXPECT_EQ(mid.side().colour, QColor(100, 50, 25, 155));
    // At 0 and 1 the result must equal the given border exactly, so a finished animation compares
    // equal to its target.
    EXPECT_EQ(ZmFieldBorder::lerp(a, b, 0), a);
    EXPECT_EQ(ZmFieldBorder::lerp(a, b, 1), b);
    // From or to nothing is scaling.
    EXPECT_EQ(b.lerpFrom(nullptr, 0.25), b.scaled(0.25));
    // Going to nothing, a quarter of the way leaves three quarters: width 3 * 0.75 = 2.25 and
    // radius 10 * 0.75 = 7.5.
    EXPECT_EQ(b.lerpTo(nullptr, 0.25), b.scaled(0.75));
    EXPECT_EQ(b.lerpFrom(&a, 0.5), mid);

    // Only the side is replaced in the copy: the radius stays 10 and b itself is unchanged, as the
    // comparisons after this rely on.
    const auto copy = b.withSide(a.side());
    EXPECT_EQ(copy.side(), a.side());
    EXPECT_DOUBLE_EQ(copy.radius(), 10);
    EXPECT_NE(copy, b);
    EXPECT_EQ(ZmFieldBorder(b.side(), 10), b);
    // Equal borders must hash equally, or a QHash or QSet would treat them as different keys.
    EXPECT_EQ(qHash(ZmFieldBorder(b.side(), 10)), qHash(b));
}

TEST(FieldBorder, PaintsInsideTheRectangleAndNothingWithoutASide) {
    // The image starts fully transparent, so a pixel with alpha above 0 has been painted by the
    // border.
    const auto paint = [](const ZmFieldBorder& border) {
        QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        border.paint(painter, QRectF(0, 0, 100, 60));
        return image;
    };
    // A line of width 4 kept inside the 100 by 60 rectangle covers x from 0 to 4 on the left and y
    // from 56 to 60 at the bottom. The points (1, 30) and (50, 58) lie in those bands; (50, 30)
    // shows that the middle is not filled.
    const auto focused = paint(ZmFieldBorder(BorderSide{QColor(Qt::red), 4}, 18));
    // The stroke lies within the rectangle: the middle of the left edge is
    // covered, and the corner pixel stays clear because of the radius.
    EXPECT_EQ(focused.pixelColor(1, 30).red(), 255);
    EXPECT_EQ(focused.pixelColor(50, 58).alpha(), 255);
    EXPECT_EQ(focused.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(focused.pixelColor(50, 30).alpha(), 0);

    // Two separate ways of having no side: a width of 0, and the style None, which wins over a
    // width of 2.
    for (const auto& nothing : {ZmFieldBorder(BorderSide{QColor(Qt::red), 0}, 18),
                                ZmFieldBorder(BorderSide{QColor(Qt::red), 2, BorderSide::Style::None}, 18)}) {
        const auto image = paint(nothing);
        EXPECT_EQ(image.pixelColor(1, 30).alpha(), 0);
        EXPECT_EQ(image.pixelColor(50, 59).alpha(), 0);
    }
}

TEST(TextStyles, BrandStylesAndTheTextThemeCarryTheirTokens) {
    const auto latin = ZmType::latin(24);
    EXPECT_EQ(latin.role, FontRole::Latin);
    EXPECT_EQ(latin.weight, 700);
    EXPECT_DOUBLE_EQ(latin.height, 1.1);
    EXPECT_EQ(latin.colour, palette::kInk);
    const auto eyebrow = ZmType::eyebrow(palette::kMoss);
    EXPECT_DOUBLE_EQ(eyebrow.size, 10.5);
    EXPECT_EQ(eyebrow.weight, 500);
    EXPECT_DOUBLE_EQ(eyebrow.letterSpacing, 2.2);
    EXPECT_DOUBLE_EQ(eyebrow.height, 1.2);
    EXPECT_EQ(eyebrow.colour, palette::kMoss);
    const auto display = ZmType::display(44, palette::kGreyInk);
    EXPECT_EQ(display.role, FontRole::Display);
    EXPECT_DOUBLE_EQ(display.height, 1.12);
    EXPECT_EQ(display.colour, palette::kGreyInk);

    // Lists height before spacing, while TextStyle takes spacing before height, so the comparison
    // below passes the fields by name and not in this order.
    struct Row {
        const char16_t* name;
        FontRole role;
        qreal size;
        int weight;
        QRgb colour;
        qreal height;
        qreal spacing;
    };
    const Row rows[] = {
        {u"displayLarge", FontRole::Display, 52, 400, palette::kInk, 1.04, 0},
        {u"headlineMedium", FontRole::Display, 30, 400, palette::kInk, 1.12, 0},
        {u"titleLarge", FontRole::Display, 22, 400, palette::kInk, 1.25, 0},
        {u"titleMedium", FontRole::Base, 16, 600, palette::kInk, 1.5, 0},
        {u"bodySmall", FontRole::Base, 12, 400, palette::kGreyInk, 1.5, 0},
        {u"labelLarge", FontRole::Base, 15, 600, palette::kInk, 1.5, 0.3},
        {u"labelSmall", FontRole::Base, 12, 400, palette::kGreyInk, 1.5, 0.2},
    };
    for (const auto& row : rows) {
        const auto style = namedStyle(row.name);
        // Stops the test on an unknown name, because the next line dereferences the optional-like
        // result.
        ASSERT_TRUE(style) << QString::fromUtf16(row.name).toStdString();
        EXPECT_EQ(*style, (TextStyle{row.role, row.size, row.weight, row.colour, row.spacing, row.height}));
    }
    // The rows above sample seven of these names; the count catches a style added or dropped
    // elsewhere.
    EXPECT_EQ(styleNames().size(), 15);
    // An unknown name gives an empty result and not some default style, so a misspelt name can be
    // noticed.
    EXPECT_FALSE(namedStyle(u"bodyHuge"));
}

TEST(Fonts, RoleFamiliesResolveToTheirFacesWithTheChineseFaceBehind) {
    useThemeModule();
    // QFontInfo reports the font actually matched, not the one asked for. A face that failed to
    // register would show up here under the name of its substitute.
    EXPECT_EQ(QFontInfo(ZmType::latin(24).font()).family(), QStringLiteral("Roboto"));
    EXPECT_EQ(QFontInfo(ZmType::display(24).font()).family(), QStringLiteral("Inter Display"));
    for (const auto role : {FontRole::Base, FontRole::Latin, FontRole::Display})
        EXPECT_TRUE(familiesFor(role).contains(QStringLiteral("Noto Sans CJK SC")));
    const QFont body = namedStyle(u"bodyMedium")->font();
    EXPECT_EQ(QFontInfo(body).pixelSize(), 14);
}

// The faces a one-line layout of the text draws it with, glyph run by glyph
// run; a run holding a missing glyph (index 0) shows as a box.
struct Run {
    // Family and style are std::string so that a failed comparison prints them as readable text.
    std::string family;
    std::string style;
    bool everyGlyph = false;
    // The outline of the run's first glyph at the font's pixel size, with its origin on the
    // baseline; outlineDifference compares these.
    QPainterPath firstGlyph;
};

// How much two outlines of a glyph differ: drawn filled, four times the size
// they were given at, the share of the pixels either inks where they differ
// by more than a third of full ink.
double outlineDifference(const QPainterPath& one, const QPainterPath& other) {
    // Draws the outline in white on black. The translation comes before the scaling, so (8, 80) is
    // in image pixels and puts the baseline near the bottom with 80 pixels above it. A 14-pixel
    // glyph grows to about 56 pixels and fits.
    const auto picture = [](const QPainterPath& outline) {
        QImage image(96, 96, QImage::Format_Grayscale8);
        image.fill(0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(8, 80);
        painter.scale(4, 4);
        painter.fillPath(outline, Qt::white);
        return image;
    };
    const QImage a = picture(one);
    const QImage b = picture(other);
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* rowA = a.constScanLine(y);
        const uchar* rowB = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            // Each comparison adds 0 or 1. Pixels black in both pictures are left out of the
            // total, so the empty area around a small glyph does not dilute the result.
            inked += rowA[x] > 0 || rowB[x] > 0;
            // 85 is a third of 255, which lets slight differences in edge smoothing pass.
            differing += std::abs(rowA[x] - rowB[x]) > 85;
        }
    }
    // Two empty outlines count as equal, which also avoids dividing by zero. With 2000 inked
    // pixels of which 15 differ, the result is 0.0075.
    return inked == 0 ? 0 : double(differing) / inked;
}

// Lays the text out as a single line and lists its glyph runs. A run has one face, so text that
// needs a fallback for some characters comes back as several runs.
std::vector<Run> runsOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<Run> runs;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QRawFont face = run.rawFont();
        // value(0) gives 0 for an empty list instead of failing, and everyGlyph is then false
        // because the list is empty.
        runs.push_back({face.familyName().toStdString(), face.styleName().toStdString(),
                        !glyphs.isEmpty() && !glyphs.contains(0u), face.pathForGlyph(glyphs.value(0))});
    }
    return runs;
}

TEST(Fonts, TheAppsChineseTextTakesTheBuiltInFaceAndOtherCharactersTheSystemFace) {
    useThemeModule();
    // The font is compiled in as a resource and may be absent from a build; the test then skips,
    // since the expected family could not appear.
    if (!QFile::exists(QStringLiteral(":/zm/fonts/NotoSansSC-Regular.ttf")))
        GTEST_SKIP() << "built without the Noto Sans CJK collections";
    // Words of the app's texts, then a character none of them uses.
    struct Case {
        const char16_t* style;
        QString text;
        std::string family;
        std::string faceStyle;
    };
    // The same styles are tried with both kinds of text. Weight 600 is expected to pick the Bold
    // face, and 龘 has to fall through to the system family while keeping the weight of its style.
    const Case cases[] = {
        {u"bodyMedium", QStringLiteral("连接，直"), "NotoSansSC", "Regular"},
        {u"labelMedium", QStringLiteral("Zomel 2.0"), "NotoSansSC", "Regular"},
        {u"titleMedium", QStringLiteral("连接"), "NotoSansSC", "Bold"},
        {u"bodyMedium", QStringLiteral("龘"), "Noto Sans CJK SC", "Regular"},
        {u"titleMedium", QStringLiteral("龘"), "Noto Sans CJK SC", "Bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto runs = runsOf(c.text, namedStyle(c.style)->font());
        // One run means that the whole text comes from one face, punctuation, digits and spaces
        // included. It also guards the access to runs[0] below.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].family, c.family);
        EXPECT_EQ(runs[0].style, c.faceStyle);
        EXPECT_TRUE(runs[0].everyGlyph);
    }

    // The cut keeps the simplified Chinese forms of the system's face: 直
    // differs from its Japanese form in the same collection. Its TrueType
    // curves follow the system face's cubic ones.
    QFont system = namedStyle(u"bodyMedium")->font();
    // Naming a single family bypasses the built-in face, while size and weight stay those of
    // bodyMedium. The outlines are therefore at the same scale and can be compared directly.
    system.setFamilies({QStringLiteral("Noto Sans CJK SC")});
    QFont japanese = system;
    japanese.setFamilies({QStringLiteral("Noto Sans CJK JP")});
    const auto own = runsOf(QStringLiteral("直"), namedStyle(u"bodyMedium")->font());
    const auto theirs = runsOf(QStringLiteral("直"), system);
    const auto otherForm = runsOf(QStringLiteral("直"), japanese);
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    ASSERT_EQ(otherForm.size(), 1u);
    // The families are checked before the outlines because a missing font is silently replaced,
    // and the comparison would then be between the wrong faces.
    EXPECT_EQ(own[0].family, "NotoSansSC");
    EXPECT_EQ(theirs[0].family, "Noto Sans CJK SC");
    EXPECT_EQ(otherForm[0].family, "Noto Sans CJK JP");
    EXPECT_LT(outlineDifference(own[0].firstGlyph, theirs[0].firstGlyph), 0.01)
        << "直 has another outline than in the system's face";
    // The counterpart to the check above: the same character in its Japanese form must differ
    // clearly, which shows that the measure can tell the two forms apart.
    EXPECT_GT(outlineDifference(own[0].firstGlyph, otherForm[0].firstGlyph), 0.1);
}

TEST(Controls, EveryControlLoadsWithoutWarningsAndShowsPlainText) {
    useThemeModule();
    test::QmlScene scene(QSize(440, 1100));
    auto* root = scene.loadText(R"(
import QtQuick
import Zomel.Theme
Column {
    width: 440
    spacing: 8
    property int clicks: 0
    ZmText { text: "<b>not bold</b>"; textStyle: "headlineMedium" }
    ZmSelectableText { text: "<i>https://t.me/x</i>" }
    ZmFilledButton { objectName: "filled"; width: 300; text: "一键升级"; onClicked: parent.clicks++ }
    ZmFilledButton { objectName: "disabled"; width: 300; text: "稍后"; enabled: false; onClicked: parent.clicks += 100 }
    ZmOutlinedButton { width: 300; text: "重新加载"; iconName: "refresh" }
    ZmTextButton { text: "稍后" }
    ZmSwitch { objectName: "switch" }
    ZmCheckBox { text: "记住" }
    ZmChip { text: "自动"; checked: true }
    ZmSegmentedButton { width: 300; segments: ["自动", "WireGuard"] }
    ZmTextField { objectName: "field"; width: 300; label: "密码"; errorText: "太短" }
    ZmProgressBar { width: 300; value: 0.4 }
    ZmProgressBar { width: 300; indeterminate: true }
    ZmSpinner {}
    ZmAppBar { width: 440; title: "设置" }
    ZmDialog { width: 360; title: "移除设备"; message: "<i>PC</i>"; ZmTextButton { text: "取消" } }
}
)");
    ASSERT_TRUE(root);
    // Several texts in the scene contain tags. No item may interpret them as markup, and the two
    // checks after this expect the tags to be visible as typed.
    EXPECT_TRUE(scene.richTextItems().isEmpty()) << scene.richTextItems().join(u'\n').toStdString();
    EXPECT_TRUE(scene.showsText(QStringLiteral("<b>not bold</b>")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("<i>PC</i>")));

    scene.click(QStringLiteral("filled"));
    scene.click(QStringLiteral("disabled"));
    // The enabled button adds 1 and the disabled one would add 100, so a wrong total tells which
    // click went astray: 101 means that the disabled button reacted.
    EXPECT_EQ(root->property("clicks").toInt(), 1);

    auto* sw = scene.find(QStringLiteral("switch"));
    // The switch starts unchecked, as nothing sets it in the QML, so one click has to turn it on.
    scene.click(sw);
    EXPECT_TRUE(sw->property("checked").toBool());

    auto* field = scene.find(QStringLiteral("field"));
    ASSERT_TRUE(field);
    const auto borders = field->findChildren<FieldBorderItem*>();
    ASSERT_EQ(borders.size(), 1);
    // The field has an error text and is not focused, so its item must show Error and not
    // FocusedError. This ties the QML properties to the border values tested above.
    EXPECT_EQ(borders.front()->shownBorder(), ZmFieldBorder::forState(State::Error));

    // The filled button is lime.
    const QImage image = scene.grab();
    auto* filled = scene.find(QStringLiteral("filled"));
    // Ten pixels in from the left edge at half height: inside the button's fill, but clear of the
    // rounded corners and of the centred label.
    const QPointF inside = filled->mapToScene(QPointF(10, filled->height() / 2));
    EXPECT_EQ(image.pixelColor(inside.toPoint()).rgb(), QColor(palette::kLime).rgb());
}

TEST(Controls, TextButtonsTakeTheirColourUnlessDisabled) {
    useThemeModule();
    test::QmlScene scene(QSize(440, 300));
    ASSERT_TRUE(scene.loadText(R"(
import QtQuick
import Zomel.Theme
Column {
    ZmTextButton { objectName: "moss"; text: "重新发起" }
    ZmTextButton { objectName: "red"; text: "确认取消"; textColor: Theme.signalRed }
    ZmTextButton { objectName: "off"; text: "确认取消"; textColor: Theme.signalRed; enabled: false }
}
)"));
    // Grabbed once after loading; the cases below count pixels in each button's own area of this
    // one image.
    const QImage image = scene.grab();
    struct Case {
        const char16_t* name;
        QRgb shown, absent;
    };
    // Each button must show its colour and have no pixel of the other. The last one sets signalRed
    // as textColor and is disabled, so red pixels there would mean that the colour overrides the
    // disabled look.
    const Case cases[] = {
        {u"moss", palette::kMoss, palette::kSignalRed},
        {u"red", palette::kSignalRed, palette::kMoss},
        {u"off", palette::kFaintInk, palette::kSignalRed},
    };
    for (const auto& c : cases) {
        const auto* button = scene.find(QString::fromUtf16(c.name));
        ASSERT_TRUE(button);
        EXPECT_GT(test::pixelsOf(image, *button, c.shown), 0) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(test::pixelsOf(image, *button, c.absent), 0) << QString::fromUtf16(c.name).toStdString();
    }
}

TEST(Controls, IconButtonsShowTheirHintOnHoverAlsoWhenDisabled) {
    useThemeModule();
    test::QmlScene scene(QSize(440, 300));
    ASSERT_TRUE(scene.loadText(R"(
import QtQuick
import Zomel.Theme
Item {
    Row {
        y: 120
        x: 100
        ZmIconButton { objectName: "refresh"; iconName: "refresh"; text: "刷新线路" }
        ZmIconButton { objectName: "probe"; iconName: "speed"; text: "延迟检测暂不可用"; enabled: false }
        ZmIconButton { objectName: "silent"; iconName: "close" }
    }
    ZmTextField { objectName: "field"; y: 200; width: 300; label: "地址"; suffixIcon: "content_paste"; suffixToolTip: "粘贴" }
}
)"));
    // The row is placed 120 down so that there is room for the hint above the buttons.
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("refresh"))), QStringLiteral("刷新线路"));
    // The hint sits above the button in deep sea with sand text.
    const auto* tip = scene.find(QStringLiteral("toolTipText"));
    ASSERT_TRUE(tip);
    // The position and the image must be taken while this hint is still showing, before the next
    // hover moves it to another button.
    const QRectF tipRect = test::sceneRect(*tip);
    EXPECT_LT(tipRect.bottom(), test::sceneRect(*scene.find(QStringLiteral("refresh"))).top());
    const QImage image = scene.grab();
    // Four pixels to the left of the text item lies the hint's padding, so this samples the
    // background and not a letter.
    EXPECT_EQ(image.pixelColor(tipRect.toRect().topLeft() + QPoint(-4, 0)).rgb(),
              QColor(palette::kDeepSea).rgb());
    EXPECT_GT(test::pixelsOf(image, *tip, palette::kSand), 0);

    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("probe"))), QStringLiteral("延迟检测暂不可用"));
    // This name is not set in the QML above: the text field gives it to its suffix button, whose
    // hint comes from suffixToolTip.
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("fieldSuffix"))), QStringLiteral("粘贴"));
    // The hint is also the accessible name.
    for (const char* name : {"refresh", "probe", "fieldSuffix"}) {
        auto* button = scene.find(QString::fromLatin1(name));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        // A null interface would mean that the button is invisible to assistive tools; the ASSERT
        // also guards the call that follows.
        ASSERT_TRUE(accessible) << name;
        EXPECT_EQ(accessible->text(QAccessible::Name), button->property("toolTip").toString()) << name;
    }
    // Away from every button, and on one without a text, no hint shows.
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("silent")), 1500), QString());
    scene.hoverAt(QPointF(20, 20));
    // The item must be gone from the scene altogether, as find has to return null here.
    EXPECT_FALSE(scene.find(QStringLiteral("toolTipText")));
}

TEST(Controls, SegmentsMarkOnlyTheSelectedOneWhenAsked) {
    useThemeModule();
    test::QmlScene scene(QSize(440, 200));
    auto* root = scene.loadText(R"(
import QtQuick
import Zomel.Theme
Column {
    ZmSegmentedButton { objectName: "marked"; width: 300; segments: ["余额流水", "权益记录"]; currentIndex: 1; checkMark: true }
    ZmSegmentedButton { objectName: "plain"; width: 300; segments: ["7 天", "30 天"] }
}
)");
    ASSERT_TRUE(root);
    // Returns the indexes of the segments in the named control that hold a check mark, so that the
    // tests can compare the whole list and not just look for one mark.
    auto checksIn = [&](const char* name) {
        QList<int> marked;
        const auto* control = scene.find(QString::fromLatin1(name));
        // The search covers the whole scene, so each mark is traced upwards to an item named like
        // "segment1" whose grandparent is the control asked for. The climb starts at the parent
        // because "segmentCheck" has the same prefix. Dropping the seven letters of "segment"
        // leaves the index: "segment1" gives 1.
        for (auto* check : scene.findAll(QStringLiteral("segmentCheck")))
            for (const QQuickItem* at = check->parentItem(); at; at = at->parentItem())
                if (at->objectName().startsWith(u"segment") && at->parentItem()->parentItem() == control)
                    marked.push_back(at->objectName().mid(7).toInt());
        return marked;
    };
    EXPECT_EQ(checksIn("marked"), QList<int>{1});
    // This control does not set checkMark, so even its selected segment carries no mark.
    EXPECT_TRUE(checksIn("plain").isEmpty());
    root->findChild<QQuickItem*>(QStringLiteral("marked"))->setProperty("currentIndex", 0);
    // The change has to be processed by the scene before the marks are looked up again. The mark
    // must then have moved to index 0, leaving none behind at 1.
    scene.settle();
    EXPECT_EQ(checksIn("marked"), QList<int>{0});
}

TEST(Controls, FilledButtonCentresItsIconAndText) {
    useThemeModule();
    test::QmlScene scene(QSize(440, 200));
    ASSERT_TRUE(scene.loadText(R"(
import QtQuick
import Zomel.Theme
ZmFilledButton { objectName: "copy"; width: 300; iconName: "content_copy"; text: "复制邀请码" }
)"));
    auto* button = scene.find(QStringLiteral("copy"));
    ASSERT_TRUE(button);
    QQuickItem* icon = nullptr;
    QQuickItem* label = nullptr;
    // The icon is itself an item whose text is the icon's name, so both parts are found by their
    // text. The label must also be a QQuickText, which keeps out other child items that carry the
    // same text property.
    for (auto* item : button->findChildren<QQuickItem*>()) {
        const QString text = item->property("text").toString();
        if (text == u"content_copy")
            icon = item;
        else if (text == u"复制邀请码" && item->inherits("QQuickText"))
            label = item;
    }
    // Both pointers are dereferenced below, and a hidden icon would make the measured position
    // meaningless.
    ASSERT_TRUE(icon && label && icon->isVisible());
    const QRectF iconRect = test::sceneRect(*icon), labelRect = test::sceneRect(*label);
    EXPECT_LT(iconRect.right(), labelRect.left());
    const QRectF buttonRect = test::sceneRect(*button);
    // Icon and label are centred as a pair, so the gap left of the icon equals the gap right of
    // the label: a pair 120 wide in a button of 300 leaves 90 on each side. The tolerance of 1.5
    // allows for rounding to whole pixels.
    EXPECT_NEAR(iconRect.left() - buttonRect.left(), buttonRect.right() - labelRect.right(), 1.5);
}

} // namespace
} // namespace zm::theme
