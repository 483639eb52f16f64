import QtQuick
import Zomel.Theme

// The pressed and hover highlight of every tappable surface: no ripple.
Rectangle {
    property bool pressed: false
    property bool hovered: false

    anchors.fill: parent
    radius: parent.radius !== undefined ? parent.radius : 0
    color: pressed ? Theme.ink10 : hovered ? Theme.ink4 : "transparent"
}
