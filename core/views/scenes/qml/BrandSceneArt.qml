import QtQuick
import Zomel.Scenes

// One brand scene in its card: 196 high, or 112 when compact. `scene`:
// 0 no contact, 1 recover, 2 connect, 3 wallet.
BrandScenePainting {
    property bool compact: false

    objectName: "brandScene"
    width: parent ? parent.width : 0
    height: compact ? 112 : 196
    Accessible.role: Accessible.Graphic
    Accessible.name: label
}
