import QtQuick
import Zomel.Theme

// The keyboard focus ring of a control: a moss outline along the inner edge
// of the control's shape (inside, so a clipping card never cuts it), shown
// only while `shown` (the control's visual focus).
Rectangle {
    property bool shown: false

    objectName: "focusFrame"
    anchors.fill: parent
    radius: {
        const shape = parent as Rectangle;
        return shape ? shape.radius : 0;
    }
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.moss
}
