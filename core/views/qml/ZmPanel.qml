import QtQuick
import Zomel.Theme

// A paper card with a hairline border; tappable as a whole when `tappable`.
Rectangle {
    id: panel

    property real padding: 20
    property bool tappable: false
    default property alias content: holder.data
    signal tapped()

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding
    color: Theme.paper
    radius: 24
    border.width: 1
    border.color: Theme.ink10
    clip: true

    // Declared before the content, so that Tab reaches the card before any
    // control inside it; drawn above it, so that it takes the card's taps.
    ZmTapArea {
        z: 1
        visible: panel.tappable
        onTapped: panel.tapped()
    }
    Item {
        id: holder
        x: panel.padding
        y: panel.padding
        width: panel.width - 2 * panel.padding
        height: panel.height - 2 * panel.padding
    }
}
