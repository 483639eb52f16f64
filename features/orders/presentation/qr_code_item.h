#pragma once

#include "core/views/picture_item.h"
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QPainter;

namespace zm::orders {

// The module matrix of a QR code at error correction level L with the
// smallest version that holds the text (row-major, true for a dark module);
// empty when the text cannot be encoded.
struct QrMatrix {
    int size = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
};
QrMatrix encodeQr(const QString& text);

enum class QrGround { White, None };

// Paints the code as black squares on white inside `box`, keeping a quiet
// zone of `quietZone` on every side; with QrGround::None only the squares,
// on whatever white lies below.
void paintQrCode(QPainter& painter, const QRectF& box, const QrMatrix& matrix, qreal quietZone,
                 QrGround ground = QrGround::White);

// The QR code of `text` (QML: QrCode): the black squares only, so the white
// box it sits in keeps its rounded corners and hairline.
class QrCodeItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal quietZone READ quietZone WRITE setQuietZone NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    qreal quietZone() const { return m_quietZone; }
    void setQuietZone(qreal zone);

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString m_text;
    QrMatrix m_matrix;
    qreal m_quietZone = 10;
};

} // namespace zm::orders
