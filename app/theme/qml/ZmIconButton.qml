import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// A round button holding one ink icon.
T.Button {
    id: control

    property string iconName
    property real iconSize: 22
    property color iconColor: Theme.ink

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    contentItem: ZmIcon {
        name: control.iconName
        size: control.iconSize
        color: control.enabled ? control.iconColor : Theme.faintInk
    }
    background: Rectangle {
        radius: width / 2
        color: "transparent"
        ZmPressHighlight {
            pressed: control.down
            hovered: control.hovered
        }
    }
}
