// Build-time tool: draws the logo tile at the program icon's seven sizes and
// writes them as one .ico file, so no binary image lives in the sources.
// Images below 256 pixels are 32-bit bitmaps with their mask; 256 is PNG, as
// Windows expects.

#include "core/views/brand_mark_painter.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

const QColor kLime(0xBB, 0xEF, 0x68);
const QColor kInk(0x14, 0x20, 0x1C);
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

QImage drawTile(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    zm::BrandMarkPainter(kLime, kInk).paint(painter, QSizeF(size, size));
    return image;
}

template <class T> void put(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof(T));
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A device-independent bitmap as icons hold it: the header counts the colour
// rows and the mask rows, both stored bottom-up.
QByteArray bitmap(const QImage& image) {
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    put<quint32>(out, 40);
    put<qint32>(out, size);
    put<qint32>(out, size * 2);
    put<quint16>(out, 1);
    put<quint16>(out, 32);
    put<quint32>(out, 0);
    put<quint32>(out, quint32(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i)
        put<quint32>(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x)
            put<quint32>(out, image.pixel(x, y)); // 0xAARRGGBB little-endian is B, G, R, A
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.ico>\n", argv[0]);
        return 2;
    }
    std::vector<QByteArray> images;
    for (const int size : kSizes) {
        const QImage tile = drawTile(size);
        images.push_back(size >= 256 ? png(tile) : bitmap(tile));
    }

    QByteArray ico;
    put<quint16>(ico, 0);
    put<quint16>(ico, 1);
    put<quint16>(ico, quint16(images.size()));
    quint32 offset = quint32(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = kSizes[i];
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(0));
        ico.append(char(0));
        put<quint16>(ico, 1);
        put<quint16>(ico, 32);
        put<quint32>(ico, quint32(images[i].size()));
        put<quint32>(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const auto& image : images)
        ico.append(image);

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
