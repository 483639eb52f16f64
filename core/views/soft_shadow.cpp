#include "core/views/soft_shadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zm {

namespace {

// One box blur pass over the alpha channel, horizontally then vertically;
// past an edge the edge's value repeats. The vertical pass moves down all
// columns at once, so both read the picture in memory order. `spare` is a
// buffer of the picture's size.
void boxBlur(std::vector<float>& alpha, std::vector<float>& spare, int width, int height, int r) {
    if (r <= 0)
        return;
    const float count = float(2 * r + 1);
    for (int y = 0; y < height; ++y) {
        const float* row = alpha.data() + std::size_t(y) * width;
        float* out = spare.data() + std::size_t(y) * width;
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += row[std::clamp(i, 0, width - 1)];
        const auto step = [&](int x) {
            out[x] = sum / count;
            sum += row[std::min(x + r + 1, width - 1)] - row[std::max(x - r, 0)];
        };
        // Near the ends the window reaches past the row; between them it
        // does not, and needs no bounds.
        int x = 0;
        for (; x < std::min(r, width); ++x)
            step(x);
        for (; x < width - r - 1; ++x) {
            out[x] = sum / count;
            sum += row[x + r + 1] - row[x - r];
        }
        for (; x < width; ++x)
            step(x);
    }
    const auto rowOf = [&](int y) {
        return spare.data() + std::size_t(std::clamp(y, 0, height - 1)) * width;
    };
    std::vector<float> sums(width, 0.f);
    for (int i = -r; i <= r; ++i) {
        const float* row = rowOf(i);
        for (int x = 0; x < width; ++x)
            sums[x] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        float* out = alpha.data() + std::size_t(y) * width;
        const float* entering = rowOf(y + r + 1);
        const float* leaving = rowOf(y - r);
        for (int x = 0; x < width; ++x) {
            out[x] = sums[x] / count;
            sums[x] += entering[x] - leaving[x];
        }
    }
}

// Three box passes, each of about a sixth of the blur on either side, come
// close to a Gaussian whose extent is the blur; their spread (the Gaussian's
// deviation) is the square root of box * (box + 1).
int boxFor(qreal blur) {
    return std::max(0, int(std::lround(blur / 3))) / 2 + 1;
}

// The smallest box of the coarse grid: smaller ones step visibly.
constexpr int kCoarseBox = 2;

QImage makeShadow(QSizeF shape, qreal radius, QColor colour, qreal blur, qreal scale, int box) {
    const qreal margin = softShadowMargin(blur);
    const int width = std::max(1, int(std::ceil((shape.width() + 2 * margin) * scale)));
    const int height = std::max(1, int(std::ceil((shape.height() + 2 * margin) * scale)));
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.scale(scale, scale);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), shape), radius, radius);
    }
    std::vector<float> alpha(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y) * width + x] = float(line[x]) / 255.f;
    }
    std::vector<float> spare(alpha.size());
    for (int i = 0; i < 3; ++i)
        boxBlur(alpha, spare, width, height, box);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    // The colour at each of the 256 coverages, premultiplied once: the image
    // of a card's shadow has some 100,000 pixels.
    const float base = float(colour.alphaF());
    const int red = colour.red();
    const int green = colour.green();
    const int blue = colour.blue();
    QRgb shades[256];
    for (int a = 0; a < 256; ++a)
        shades[a] = qPremultiply(qRgba(red, green, blue, a));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const float* coverage = alpha.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            row[x] = shades[int(std::clamp(coverage[x] * base, 0.f, 1.f) * 255 + 0.5f)];
    }
    result.setDevicePixelRatio(scale);
    return result;
}

} // namespace

QImage softShadowImage(QSizeF shape, qreal radius, QColor colour, qreal blur) {
    // A wide blur leaves no detail finer than itself: it is made on a coarser
    // grid, where boxes of kCoarseBox give the same spread, and drawn back
    // stretched (filtered, as every user of it draws) for a fraction of the
    // work: the ring's shadow a half, the tab bar's a fifth.
    const int box = boxFor(blur);
    if (box <= kCoarseBox)
        return makeShadow(shape, radius, colour, blur, 1, box);
    const qreal scale = std::sqrt(kCoarseBox * (kCoarseBox + 1.0) / (box * (box + 1.0)));
    return makeShadow(shape, radius, colour, blur, scale, kCoarseBox);
}

void drawSoftShadow(QPainter& painter, QPointF at, const QImage& shadow) {
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(at, shadow.deviceIndependentSize()), shadow, QRectF(shadow.rect()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

QImage fullSoftShadowImage(QSizeF shape, qreal radius, QColor colour, qreal blur) {
    return makeShadow(shape, radius, colour, blur, 1, boxFor(blur));
}

} // namespace zm
