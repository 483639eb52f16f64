import QtQuick
import Zomel.Theme

// An icon tile, a title with an optional subtitle and, when the row is
// tappable, a chevron. Without `tappable` the row ignores taps.
Item {
    id: row

    property string icon
    property string title
    property string subtitle
    property bool tappable: false
    signal tapped()

    // The rounded card the row lies in, when it is a settings panel.
    readonly property SettingsPanel card: parent ? parent.parent as SettingsPanel : null

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(40, texts.implicitHeight) + 12 + 16
    Accessible.role: Accessible.StaticText
    Accessible.name: title
    Accessible.ignored: tappable

    ZmTapArea {
        visible: row.tappable
        label: row.title
        roundedIn: row.card
        frameInset: 3
        frameRadius: 14
        onTapped: row.tapped()
    }
    Rectangle {
        id: tile
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 14
        color: Theme.oat
        ZmIcon {
            anchors.centerIn: parent
            name: row.icon
            size: 20
            color: Theme.moss
        }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 16
        anchors.right: chevron.visible ? chevron.left : parent.right
        anchors.rightMargin: chevron.visible ? 8 : 14
        anchors.verticalCenter: parent.verticalCenter
        ZmText {
            width: parent.width
            text: row.title
            font: Theme.base(16, 600)
            heightFactor: 1.4
        }
        ZmText {
            width: parent.width
            visible: row.subtitle.length > 0
            text: row.subtitle
            textStyle: "labelSmall"
        }
    }
    ZmIcon {
        id: chevron
        objectName: "chevron"
        visible: row.tappable
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        size: 14
        color: Theme.faintInk
    }
}
