import QtQuick
import Zomel.Theme

// A button's content: an optional icon before one line of text, the pair
// centred and the icon in the text's colour. With `elides` the text gives
// way (ends in an ellipsis) when both do not fit the item's width. The icon
// is made only while it shows: a hidden text is still laid out and opens the
// icon face at its size.
Item {
    id: content

    property string iconName
    property bool iconShown: iconName.length > 0
    property real iconSize: 18
    property string iconObjectName
    property alias text: label.text
    property alias font: label.font
    property alias color: label.color
    property real spacing: 8
    property bool elides: false

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: content.spacing
        Loader {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            active: content.iconShown
            visible: active
            sourceComponent: ZmIcon {
                objectName: content.iconObjectName
                name: content.iconName
                size: content.iconSize
                color: label.color
            }
        }
        ZmText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: content.elides ? Math.min(implicitWidth, content.width - (icon.visible ? icon.width + row.spacing : 0))
                                  : implicitWidth
            wrapMode: Text.NoWrap
            elide: content.elides ? Text.ElideRight : Text.ElideNone
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1
        }
    }
}
