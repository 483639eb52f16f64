#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zm::theme {

// The palette and text tokens as QML sees them: the singleton `Theme` of
// the Zomel.Theme module. Colours are the palette's names; text styles come
// by name ("bodyMedium") or from the brand's three styles (latin, display,
// eyebrow).
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor greyInk READ greyInk CONSTANT)
    Q_PROPERTY(QColor faintInk READ faintInk CONSTANT)
    Q_PROPERTY(QColor moss READ moss CONSTANT)
    Q_PROPERTY(QColor lime READ lime CONSTANT)
    Q_PROPERTY(QColor teal READ teal CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor signalRed READ signalRed CONSTANT)
    Q_PROPERTY(QColor bronze READ bronze CONSTANT)
    Q_PROPERTY(QColor sand READ sand CONSTANT)
    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor oat READ oat CONSTANT)
    Q_PROPERTY(QColor dividerBeige READ dividerBeige CONSTANT)
    Q_PROPERTY(QColor deepSea READ deepSea CONSTANT)
    Q_PROPERTY(QColor tideGreen READ tideGreen CONSTANT)
    Q_PROPERTY(QColor ink18 READ ink18 CONSTANT)
    Q_PROPERTY(QColor ink10 READ ink10 CONSTANT)
    Q_PROPERTY(QColor ink4 READ ink4 CONSTANT)
    Q_PROPERTY(QColor lime30 READ lime30 CONSTANT)
    Q_PROPERTY(QColor lime50 READ lime50 CONSTANT)
    Q_PROPERTY(QColor tideGreen40 READ tideGreen40 CONSTANT)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);

    QColor ink() const;
    QColor greyInk() const;
    QColor faintInk() const;
    QColor moss() const;
    QColor lime() const;
    QColor teal() const;
    QColor amber() const;
    QColor signalRed() const;
    QColor bronze() const;
    QColor sand() const;
    QColor paper() const;
    QColor oat() const;
    QColor dividerBeige() const;
    QColor deepSea() const;
    QColor tideGreen() const;
    QColor ink18() const;
    QColor ink10() const;
    QColor ink4() const;
    QColor lime30() const;
    QColor lime50() const;
    QColor tideGreen40() const;
    QString iconFamily() const { return QStringLiteral("Material Icons"); }

    // A style of the text theme; an unknown name gives body medium.
    Q_INVOKABLE QFont font(const QString& style) const;
    Q_INVOKABLE QColor color(const QString& style) const;
    // Line height factor (a multiple of the size).
    Q_INVOKABLE qreal height(const QString& style) const;

    // The base face at a size (component texts: buttons, fields, chips).
    Q_INVOKABLE QFont base(qreal size, int weight = 400, qreal spacing = 0) const;
    Q_INVOKABLE QFont latin(qreal size, int weight = 700, qreal spacing = 0) const;
    Q_INVOKABLE QFont display(qreal size) const;
    Q_INVOKABLE QFont eyebrow() const;
    // The icon face at a size; icons are named by their ligatures ("shield").
    Q_INVOKABLE QFont icon(qreal size) const;
};

} // namespace zm::theme
