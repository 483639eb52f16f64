import QtQuick
import Zomel.Theme

// A 22-px rule and a small spaced label in one colour.
Row {
    id: eyebrow

    property string text
    property color color: Theme.ink

    spacing: 10

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 1
        color: eyebrow.color
    }
    ZmText {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, (eyebrow.parent ? eyebrow.parent.width : implicitWidth + 32) - 32))
        text: eyebrow.text
        font: Theme.eyebrow()
        color: eyebrow.color
        heightFactor: 1.2
        fontSizeMode: Text.HorizontalFit
        minimumPointSize: 6
    }
}
