import QtQuick
import Zomel.Theme

// The keyboard focus ring of a control: a moss outline along the inner edge
// of the control's shape (inside, so a clipping card never cuts it), shown
// only while `shown` (the control's visual focus).
Rectangle {
    property bool shown: false

    objectName: "focusFrame"
    anchors.fill: parent
    // Square while hidden: the software renderer paints a hidden rectangle's
    // picture all the same, and a rounded one's is a picture of its whole size.
    radius: {
        const shape = parent as Rectangle;
        return shape && shown ? shape.radius : 0;
    }
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.moss
}
