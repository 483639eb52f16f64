// Draws the mascot portrait (448 × 1678, the figure's aspect ratio): a tall
// friendly figure in the palette's ink, moss and lime, holding the logo tile.
// `zm_mascot_tool OUTPUT.png [HEIGHT]` draws it at another height (the same
// drawing, scaled), for a figure shown small that should not decode the
// whole portrait.

#include "core/views/palette.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace zm;

namespace {

QColor c(QRgb rgb) {
    return palette::colour(rgb);
}

// Paints back to front in the coordinates of the full 448 by 1678 portrait, so the order of the
// shapes decides what covers what; main scales the painter for other heights.
void draw(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Legs.
    p.setBrush(c(palette::kInk));
    // The legs run from 1180 to 1620. The coat, which ends at 1290, later covers their top, and
    // the shoes, from 1600, their last 20 units. A radius of 29, half the width, makes the ends
    // round.
    p.drawRoundedRect(QRectF(150, 1180, 58, 440), 29, 29);
    p.drawRoundedRect(QRectF(240, 1180, 58, 440), 29, 29);
    // Shoes.
    p.setBrush(c(palette::kBronze));
    p.drawRoundedRect(QRectF(120, 1600, 100, 58), 29, 29);
    p.drawRoundedRect(QRectF(228, 1600, 100, 58), 29, 29);
    // Coat.
    QPainterPath coat;
    // Runs clockwise from the collar down the right side, along the hem and up the left side. The
    // points mirror each other about x = 224, so a change on one side needs its twin: 400 on the
    // right pairs with 48 on the left.
    coat.moveTo(224, 470);
    coat.cubicTo(360, 470, 396, 560, 400, 700);
    coat.lineTo(412, 1240);
    coat.cubicTo(412, 1270, 390, 1290, 360, 1290);
    coat.lineTo(88, 1290);
    coat.cubicTo(58, 1290, 36, 1270, 36, 1240);
    coat.lineTo(48, 700);
    coat.cubicTo(52, 560, 88, 470, 224, 470);
    p.setBrush(c(palette::kMoss));
    p.drawPath(coat);
    // Scarf.
    p.setBrush(c(palette::kLime));
    p.drawRoundedRect(QRectF(110, 470, 228, 70), 35, 35);
    p.drawRoundedRect(QRectF(270, 500, 56, 250), 28, 28);
    // Arms.
    p.setBrush(c(palette::kMoss));
    p.save();
    // Moves the origin to the shoulder so that the arm turns about its top. Positive angles turn
    // clockwise on screen, which swings the lower end to the left; restore keeps the turn from
    // reaching later shapes.
    p.translate(70, 640);
    p.rotate(12);
    p.drawRoundedRect(QRectF(-34, 0, 68, 470), 34, 34);
    p.restore();
    p.save();
    p.translate(376, 640);
    // The opposite sign swings this arm to the right. Its end lands near (407, 938), within the
    // tile, which is drawn afterwards and so lies over the hand.
    p.rotate(-6);
    p.drawRoundedRect(QRectF(-34, 0, 68, 300), 34, 34);
    p.restore();
    // The logo tile in one hand.
    p.setBrush(c(palette::kLime));
    p.drawRoundedRect(QRectF(300, 900, 120, 120), 30, 30);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c(palette::kInk), 8, Qt::SolidLine, Qt::RoundCap));
    for (const qreal y : {940.0, 960.0, 980.0}) {
        QPainterPath wave(QPointF(325, y));
        wave.quadTo(QPointF(342, y - 15), QPointF(360, y));
        wave.quadTo(QPointF(378, y + 15), QPointF(395, y));
        p.drawPath(wave);
    }
    // Drops the wave pen, or the head and hair would get an outline.
    p.setPen(Qt::NoPen);
    // Head.
    p.setBrush(c(palette::kSand));
    p.drawEllipse(QPointF(224, 300), 150, 170);
    p.setBrush(c(palette::kInk));
    QPainterPath hair;
    // Starts at the head's left edge (224 - 150 = 74), passes over the crown at 110, above the
    // head's top at 130, and curves back as the fringe.
    hair.moveTo(74, 290);
    hair.cubicTo(70, 140, 160, 110, 224, 110);
    hair.cubicTo(300, 110, 380, 150, 376, 290);
    hair.cubicTo(330, 220, 250, 200, 74, 290);
    p.drawPath(hair);
    // Face.
    p.drawEllipse(QPointF(170, 320), 14, 18);
    // Both eyes use the ink brush still set from the hair.
    p.drawEllipse(QPointF(278, 320), 14, 18);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c(palette::kInk), 9, Qt::SolidLine, Qt::RoundCap));
    QPainterPath smile(QPointF(184, 380));
    smile.quadTo(QPointF(224, 412), QPointF(264, 380));
    p.drawPath(smile);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    constexpr int kWidth = 448;
    constexpr int kHeight = 1678;
    // atoi gives 0 for text that is not a number, which the check below rejects.
    const int height = argc == 3 ? std::atoi(argv[2]) : kHeight;
    if ((argc != 2 && argc != 3) || height <= 0 || height > kHeight) {
        std::fputs("usage: zm_mascot_tool OUTPUT.png [HEIGHT]\n", stderr);
        return 2;
    }
    const qreal scale = qreal(height) / kHeight;
    // A height of 839 gives a scale of 0.5 and a width of 224.
    QImage image(int(std::lround(kWidth * scale)), height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the figure does not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    draw(painter);
    painter.end();
    // The file name's suffix picks the image format; a failed save exits with 1, wrong arguments
    // with 2.
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
