#include "core/views/soft_shadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zm {

namespace {

// One box blur pass over the alpha channel, horizontally then vertically.
void boxBlur(std::vector<float>& alpha, int width, int height, int r) {
    if (r <= 0)
        return;
    std::vector<float> line(std::max(width, height));
    const auto pass = [&](int count, int length, auto at) {
        for (int c = 0; c < count; ++c) {
            float sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += at(c, std::clamp(i, 0, length - 1));
            for (int i = 0; i < length; ++i) {
                line[i] = sum / float(2 * r + 1);
                sum += at(c, std::min(i + r + 1, length - 1)) - at(c, std::max(i - r, 0));
            }
            for (int i = 0; i < length; ++i)
                at(c, i) = line[i];
        }
    };
    pass(height, width, [&](int y, int x) -> float& { return alpha[y * width + x]; });
    pass(width, height, [&](int x, int y) -> float& { return alpha[y * width + x]; });
}

} // namespace

QImage softShadowImage(QSizeF shape, qreal radius, QColor colour, qreal blur) {
    const qreal margin = softShadowMargin(blur);
    const int width = std::max(1, int(std::ceil(shape.width() + 2 * margin)));
    const int height = std::max(1, int(std::ceil(shape.height() + 2 * margin)));
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), shape), radius, radius);
    }
    std::vector<float> alpha(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y) * width + x] = float(line[x]) / 255.f;
    }
    // Three box passes of a third of the blur each come close to a Gaussian
    // whose extent is the blur.
    const int r = std::max(0, int(std::lround(blur / 3)));
    for (int i = 0; i < 3; ++i)
        boxBlur(alpha, width, height, r / 2 + 1);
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
    return result;
}

} // namespace zm
