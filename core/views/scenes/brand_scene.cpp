/*
 * Paints a small illustrated card with QPainter and offers it as a QML item. The item turns its
 * scene number into an enum value and hands out a job that calls paintBrandScene. That function
 * lays down the paper, tide lines and grain, then the logo tile, and passes the scene's own
 * drawing a left edge x and a vertical centre or height to place itself by. The hairline border
 * comes last, over everything. Sizes are in the painter's units, and the text helpers take a
 * vertical centre instead of a baseline.
 */
#include "core/views/scenes/brand_scene.h"

#include "core/views/brand_mark_painter.h"
#include "core/views/palette.h"
#include "core/views/tide_backdrop.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zm {
namespace {

using palette::colour;

// The families are tried in order, so Chinese text finds a font on different platforms. Pixel
// sizes are whole numbers, hence the rounding.
QFont sceneFont(qreal size, int weight = 600) {
    QFont font;
    font.setFamilies({QStringLiteral("NotoSansSC"), QStringLiteral("PingFang SC"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("sans-serif")});
    font.setPixelSize(qRound(size));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Left edge at x, vertical centre at y.
void drawText(QPainter& painter, const QString& text, qreal x, qreal y, QRgb ink, qreal size,
              int weight = 600) {
    const QFont font = sceneFont(size, weight);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(colour(ink));
    // QPainter places text by its baseline, so the centre is converted. With ascent 12, descent 4
    // and y 50 the baseline is 50 - 8 + 12 = 54, and the text spans 42 to 58.
    painter.drawText(QPointF(x, y - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent()), text);
}

void drawCentredText(QPainter& painter, const QString& text, QPointF centre, QRgb ink, qreal size,
                     int weight) {
    // Measured with the same size and weight that drawText uses; a different font here would shift
    // the text off centre.
    const QFontMetricsF metrics(sceneFont(size, weight));
    drawText(painter, text, centre.x() - metrics.horizontalAdvance(text) / 2, centre.y(), ink, size, weight);
}

// An icon glyph in grey ink, struck through in signal red.
void drawCrossedIcon(QPainter& painter, QChar glyph, QPointF at) {
    QFont icon(QStringLiteral("Material Icons"));
    icon.setPixelSize(20);
    painter.setFont(icon);
    painter.setPen(colour(palette::kGreyInk));
    painter.drawText(QRectF(at.x() - 12, at.y() - 12, 24, 24), Qt::AlignCenter, QString(glyph));
    QPen stroke(colour(palette::kSignalRed), 2);
    stroke.setCapStyle(Qt::RoundCap);
    painter.setPen(stroke);
    // Runs from bottom left to top right, one unit inside the 24-unit box the glyph is centred in.
    painter.drawLine(at + QPointF(-11, 11), at + QPointF(11, -11));
}

void drawChip(QPainter& painter, const QString& text, QPointF centre) {
    const QFontMetricsF metrics(sceneFont(12, 700));
    // Ten units of padding on either side of the text. The corner radius is half the height of 24,
    // so the ends are half circles.
    const qreal width = metrics.horizontalAdvance(text) + 20;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(palette::kLime));
    painter.drawRoundedRect(QRectF(centre.x() - width / 2, centre.y() - 12, width, 24), 12, 12);
    drawCentredText(painter, text, centre, palette::kInk, 12, 700);
}

void drawWalletCard(QPainter& painter, QPointF topLeft, const QString& name) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(palette::kOat));
    painter.drawRoundedRect(QRectF(topLeft, QSizeF(120, 72)), 14, 14);
    drawText(painter, name, topLeft.x() + 14, topLeft.y() + 24, palette::kInk, 12);
    drawText(painter, QStringLiteral("复制"), topLeft.x() + 14, topLeft.y() + 48, palette::kMoss, 12);
}

void paintNoContact(QPainter& painter, qreal w, qreal x, qreal c) {
    QColor hairline = colour(palette::kMoss);
    hairline.setAlphaF(0.7);
    painter.setPen(QPen(hairline, 1));
    painter.setBrush(colour(palette::kPaper));
    // The field spans c - 46 to c - 10, so its middle is c - 28, the centre given to the address
    // text. Its right edge stays 20 inside the card.
    painter.drawRoundedRect(QRectF(x, c - 46, w - 20 - x, 36), 18, 18);
    drawText(painter, QStringLiteral("T… 你的地址"), x + 16, c - 28, palette::kInk, 13);
    drawCrossedIcon(painter, QChar(0xE32C), QPointF(x + 14, c + 26)); // smartphone
    drawCrossedIcon(painter, QChar(0xE158), QPointF(x + 48, c + 26)); // mail
    drawText(painter, QStringLiteral("不要手机号"), x + 72, c + 26, palette::kGreyInk, 12);
}

void paintRecover(QPainter& painter, qreal w, qreal x, qreal c) {
    drawText(painter, QStringLiteral("你的地址"), x, c - 34, palette::kInk, 13);
    drawText(painter, QStringLiteral("官方地址"), w - 72, c - 34, palette::kInk, 13);
    QPen arrow(colour(palette::kMoss), 1.6);
    arrow.setCapStyle(Qt::RoundCap);
    painter.setPen(arrow);
    const QPointF tip(w - 22, c - 4);
    painter.drawLine(QPointF(x, c - 4), tip);
    painter.drawLine(tip, tip + QPointF(-8, -5));
    painter.drawLine(tip, tip + QPointF(-8, 5));
    // The chip sits midway between x and w - 20. It is drawn after the arrow so that it covers the
    // middle of the line.
    drawChip(painter, QStringLiteral("约 1 TRX"), QPointF((w + x - 20) / 2, c - 4));
    drawText(painter, QStringLiteral("链上确认后重设密码"), x, c + 34, palette::kGreyInk, 12);
}

// Shared by connectFits and paintConnect, so the texts measured are the texts drawn.
const QString kConnectTitle = QStringLiteral("轻触连接");
const QString kConnectTrial = QStringLiteral("24 小时免费试用");

// Whether the connect scene's drawing, its texts 116 right of its start,
// ends 20 inside a card of this width when it starts at x.
bool connectFits(qreal w, qreal x) {
    // The sizes 14 and 12 and the offset 116 must match paintConnect. On a card 320 wide with x at
    // 96, the wider text may take up to 300 - 212 = 88.
    const qreal texts = std::max(QFontMetricsF(sceneFont(14)).horizontalAdvance(kConnectTitle),
                                 QFontMetricsF(sceneFont(12)).horizontalAdvance(kConnectTrial));
    return x + 116 + texts <= w - 20;
}

void paintConnect(QPainter& painter, qreal x, qreal c) {
    const QPointF centre(x + 52, c);
    QColor ring = colour(palette::kTideGreen);
    painter.setBrush(Qt::NoBrush);
    ring.setAlphaF(0.16);
    painter.setPen(QPen(ring, 1.2));
    painter.drawEllipse(centre, 46, 46);
    ring.setAlphaF(0.32);
    painter.setPen(QPen(ring, 1.2));
    painter.drawEllipse(centre, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(palette::kLime));
    painter.drawEllipse(centre, 26, 26);
    // 19.84 is 0.62 × 32, half of a 64-unit mark at this scale, which centres the waves on the
    // disc.
    paintBrandWaves(painter, colour(palette::kInk), 0.62, centre.x() - 19.84, c - 19.84);
    drawText(painter, kConnectTitle, x + 116, c - 9, palette::kInk, 14);
    drawText(painter, kConnectTrial, x + 116, c + 13, palette::kMoss, 12);
}

void paintWallet(QPainter& painter, qreal w, qreal h, qreal x) {
    // 92 is one card's height of 72 plus the second card's drop of 20, so the pair is centred as a
    // whole. At h 140 the cards span 24 to 116.
    const QPointF first(x, (h - 92) / 2);
    drawWalletCard(painter, first, QStringLiteral("TronLink"));
    drawWalletCard(painter, first + QPointF(walletCardShift(QSizeF(w, h)), 20), QStringLiteral("imToken"));
}

} // namespace

QString brandSceneLabel(BrandScene scene) {
    switch (scene) {
    case BrandScene::noContact:
        return QStringLiteral("不需要手机号和邮箱");
    case BrandScene::recover:
        return QStringLiteral("从钱包地址转一笔 TRX 找回密码");
    case BrandScene::connect:
        return QStringLiteral("一键连接");
    case BrandScene::wallet:
        return QStringLiteral("从 TronLink 或 imToken 复制地址");
    }
    // Reached only by a value outside the four enumerators; the label is then empty.
    return {};
}

qreal sceneTileSide(qreal height) {
    return height >= 140 ? 64 : 56;
}

qreal walletCardShift(QSizeF size) {
    const qreal x = sceneTileSide(size.height()) + 40;
    // 136 is the second card's width of 120 plus 16 to the card's edge. At 320 × 120, x is 96 and
    // the shift is 88, so the second card ends at 304. On narrower cards the lower bound of 76
    // keeps the first name readable and the right margin shrinks instead.
    return std::clamp(size.width() - x - 136, 76.0, 108.0);
}

void paintBrandScene(QPainter& painter, QSizeF size, BrandScene scene) {
    const qreal w = size.width();
    const qreal h = size.height();
    // Pairs with the restore at the end, so the clip, pen, brush and hints set here do not reach
    // the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), size), 24, 24);
    // Set before any filling, because the tide lines run past both sides of the card and would
    // otherwise show outside its corners.
    painter.setClipPath(card);
    painter.fillRect(QRectF(QPointF(0, 0), size), colour(palette::kPaper));

    paintTideLines(painter, size, 0.72 * h, 0.8);
    paintGrain(painter, size, 0.006);

    const qreal side = sceneTileSide(h);
    const qreal top = (h - side) / 2;
    // On a card too narrow for the tile and the connect scene's texts (the
    // card of a 320-px window) that scene goes without the tile: its own
    // disc carries the same three waves.
    const bool tile = scene != BrandScene::connect || connectFits(w, side + 40);
    if (tile) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(palette::kLime));
        painter.drawRoundedRect(QRectF(20, top, side, side), 0.26 * side, 0.26 * side);
        // The waves scale with the tile: a side of 64 gives scale 1, a side of 56 gives 0.875.
        paintBrandWaves(painter, colour(palette::kInk), side / 64, 20, top);
    }

    // At h 140 the tile is 64 wide from 20, so the drawing starts at 104, 20 after the tile.
    // Without the tile it starts where the tile would have.
    const qreal x = tile ? side + 40 : 20;
    const qreal c = h / 2;
    switch (scene) {
    case BrandScene::noContact:
        paintNoContact(painter, w, x, c);
        break;
    case BrandScene::recover:
        paintRecover(painter, w, x, c);
        break;
    case BrandScene::connect:
        paintConnect(painter, x, c);
        break;
    case BrandScene::wallet:
        paintWallet(painter, w, h, x);
        break;
    }

    // The clip would cut into the border's antialiased edge. The half-unit inset puts the one-unit
    // line wholly inside the card, and the radius shrinks by the same half, from 24 to 23.5.
    painter.setClipping(false);
    painter.setPen(QPen(colour(palette::kInk10), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 23.5, 23.5);
    painter.restore();
}

BrandSceneItem::BrandSceneItem(QQuickItem* parent)
    : PictureItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void BrandSceneItem::setSceneValue(int scene) {
    // QML passes a plain int, so out-of-range numbers go to the nearest scene: -1 becomes 0 and 7
    // becomes 3. The bound 3 is the last enumerator and has to grow with the enum.
    const auto next = BrandScene(std::clamp(scene, 0, 3));
    // Stores the new scene and compares the old one in one step; setting the same scene neither
    // signals nor repaints.
    if (std::exchange(m_scene, next) == next)
        return;
    emit sceneChanged();
    repaint();
}

PictureItem::Job BrandSceneItem::pictureJob() const {
    // Scene and size are captured by value, so the job does not read the item when it runs and
    // draws the state it was made from.
    return [scene = m_scene, size = size()](QPainter& painter) { paintBrandScene(painter, size, scene); };
}

} // namespace zm

#include "moc_brand_scene.cpp"
