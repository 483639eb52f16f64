import QtQuick
import Zomel.Theme

// A paper card with a hairline border; tappable as a whole when `tappable`.
Rectangle {
    id: panel

    property real padding: 20
    property bool tappable: false
    default property alias content: holder.data
    signal tapped()

    activeFocusOnTab: tappable
    Accessible.onPressAction: if (tappable) panel.tapped()
    Keys.onReturnPressed: if (tappable) panel.tapped()
    Keys.onEnterPressed: if (tappable) panel.tapped()
    Keys.onSpacePressed: if (tappable) panel.tapped()

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding
    color: Theme.paper
    radius: 24
    border.width: 1
    border.color: Theme.ink10
    clip: true

    Item {
        id: holder
        x: panel.padding
        y: panel.padding
        width: panel.width - 2 * panel.padding
        height: panel.height - 2 * panel.padding
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: panel.tappable
        hoverEnabled: panel.tappable
        onClicked: panel.tapped()
    }
    ZmPressHighlight {
        pressed: area.pressed
        hovered: area.containsMouse
    }
    ZmFocusFrame {
        shown: panel.activeFocus
    }
}
