#pragma once

#include "core/views/picture_item.h"
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace zm {

// The small illustrations of the first-run, registration and reset screens.
enum class BrandScene { noContact, recover, connect, wallet };

// What assistive technologies read for a scene.
QString brandSceneLabel(BrandScene scene);

// The logo tile's side on a card of this height: 64 from 140 up, else 56.
qreal sceneTileSide(qreal height);
// How far the second wallet card sits right of the first on a card of this
// size: 76 to 108.
qreal walletCardShift(QSizeF size);

// The whole card: paper, clipped to its rounded corners, tide lines, grain,
// the logo tile, the scene's own drawing and the hairline border.
void paintBrandScene(QPainter& painter, QSizeF size, BrandScene scene);

// The card as a QML item (BrandScenePainting); repaints only when its scene
// changes or it is resized.
class BrandSceneItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrandScenePainting)
    Q_PROPERTY(int scene READ sceneValue WRITE setSceneValue NOTIFY sceneChanged)
    Q_PROPERTY(QString label READ label NOTIFY sceneChanged)

public:
    explicit BrandSceneItem(QQuickItem* parent = nullptr);
    int sceneValue() const { return int(m_scene); }
    void setSceneValue(int scene);
    QString label() const { return brandSceneLabel(m_scene); }

signals:
    void sceneChanged();

protected:
    Job pictureJob() const override;

private:
    BrandScene m_scene = BrandScene::noContact;
};

} // namespace zm
