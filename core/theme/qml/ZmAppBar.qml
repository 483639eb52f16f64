import QtQuick
import Zomel.Theme

// Sand, 64 high, no shadow: an optional back action, the title at the start
// in the display face, actions at the end.
Rectangle {
    id: bar

    property string title
    property bool showBack: true
    property bool transparent: false
    default property alias actions: actionRow.data
    signal back()

    implicitHeight: 64
    color: transparent ? "transparent" : Theme.sand

    ZmBackButton {
        id: backButton
        objectName: "appBarBack"
        visible: bar.showBack
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        onClicked: bar.back()
    }
    ZmText {
        anchors.left: bar.showBack ? backButton.right : parent.left
        anchors.leftMargin: bar.showBack ? 12 : 20
        anchors.right: actionRow.left
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        font: Theme.display(26)
        color: Theme.ink
        heightFactor: 1.12
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
