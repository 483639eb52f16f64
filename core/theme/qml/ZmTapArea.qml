import QtQuick
import Zomel.Theme

// Makes the surface it fills pressable by pointer and keyboard alike: a
// click, or Enter or Space while it holds the focus, gives `tapped`. It takes
// Tab focus in the order of the item tree, so it goes before any control the
// surface holds when declared first; it draws the press and hover highlight
// and the focus ring in the surface's shape.
Item {
    id: area

    // The name a screen reader gives the surface.
    property string label
    property real radius: {
        const shape = parent as Rectangle;
        return shape ? shape.radius : 0;
    }
    property alias roundedIn: highlight.roundedIn
    // The focus ring lies a little inside the surface's edge, so that it
    // never reads as the moss border of a selected card.
    property real frameInset: 4
    property real frameRadius: Math.max(0, radius - frameInset)
    readonly property alias pressed: mouse.pressed
    signal tapped()

    anchors.fill: parent
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: area.tapped()
    Keys.onReturnPressed: area.tapped()
    Keys.onEnterPressed: area.tapped()
    Keys.onSpacePressed: area.tapped()

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: area.enabled
        onClicked: area.tapped()
    }
    ZmPressHighlight {
        id: highlight
        radius: area.radius
        pressed: mouse.pressed
        hovered: mouse.containsMouse
    }
    ZmFocusFrame {
        anchors.margins: area.frameInset
        radius: area.frameRadius
        shown: area.activeFocus
    }
}
