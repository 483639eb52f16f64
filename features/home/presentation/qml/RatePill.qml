import QtQuick
import Zomel.Theme

// One direction's rate on a paper pill.
Rectangle {
    id: pill

    property string iconName
    property string text

    height: 32
    width: row.implicitWidth + 24
    radius: height / 2
    color: Theme.paper
    border.color: Theme.ink10

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        ZmIcon { name: pill.iconName; size: 14; color: Theme.moss; anchors.verticalCenter: parent.verticalCenter }
        ZmText {
            objectName: "rateText"
            text: pill.text
            font: Theme.latin(12, 500)
            wrapMode: Text.NoWrap
        }
    }
}
