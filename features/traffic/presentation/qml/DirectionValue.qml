import QtQuick
import Zomel.Theme

// One direction of traffic: an arrow with the label, the count below.
Column {
    id: value

    property string label
    property string bytes
    property bool upload: false
    property real figureSize: 17

    spacing: 4
    Row {
        spacing: 4
        ZmIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: value.upload ? "north_east" : "south_west"
            size: 16
            color: value.upload ? Theme.amber : Theme.ink
        }
        ZmText {
            anchors.verticalCenter: parent.verticalCenter
            text: value.label
            font: Theme.base(12)
            color: Theme.greyInk
            wrapMode: Text.NoWrap
        }
    }
    ZmText {
        text: value.bytes
        font: Theme.latin(value.figureSize, 700)
        color: Theme.ink
        wrapMode: Text.NoWrap
    }
}
