/*
 * Encodes text into a module matrix with libqrencode and paints it as squares. QrCodeItem encodes
 * only when its text changes and keeps the matrix, so a repaint just draws it again.
 */
#include "features/orders/presentation/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>

namespace zm::orders {

QrMatrix encodeQr(const QString& text) {
    QrMatrix matrix;
    const QByteArray bytes = text.toUtf8();
    // Version 0 leaves the size to the library; null means it could not encode, and the matrix
    // stays empty.
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L);
    if (code == nullptr)
        return matrix;
    matrix.size = code->width;
    matrix.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    // The lowest bit of each byte marks a dark module; the other bits hold details not needed for
    // painting.
    for (std::size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return matrix;
}

void paintQrCode(QPainter& painter, const QRectF& box, const QrMatrix& matrix, qreal quietZone,
                 QrGround ground) {
    // Filled before the empty test, so a text that cannot be encoded still leaves a white box.
    if (ground == QrGround::White)
        painter.fillRect(box, Qt::white);
    if (matrix.size == 0)
        return;
    const QRectF area = box.adjusted(quietZone, quietZone, -quietZone, -quietZone);
    // The shorter side sets the module size, which keeps the code square: a 220 by 220 box with a
    // zone of 10 and 25 modules gives 200 / 25 = 8.
    const qreal module = std::min(area.width(), area.height()) / matrix.size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < matrix.size; ++y)
        for (int x = 0; x < matrix.size; ++x)
            if (matrix.at(x, y))
                painter.drawRect(QRectF(area.left() + x * module, area.top() + y * module, module, module));
}

QrCodeItem::QrCodeItem(QQuickItem* parent)
    : PictureItem(parent) {
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_matrix = encodeQr(text);
    emit textChanged();
    repaint();
}

void QrCodeItem::setQuietZone(qreal zone) {
    if (zone == m_quietZone)
        return;
    m_quietZone = zone;
    emit textChanged();
    repaint();
}

void QrCodeItem::paint(QPainter* painter) {
    paintQrCode(*painter, boundingRect(), m_matrix, m_quietZone, QrGround::None);
}

} // namespace zm::orders

#include "moc_qr_code_item.cpp"
