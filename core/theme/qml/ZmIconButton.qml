import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// A round button holding one ink icon. Its text is its accessible name and,
// unless `toolTip` says otherwise, the hint shown while the pointer rests on it.
T.Button {
    id: control

    property string iconName
    property real iconSize: 22
    property color iconColor: Theme.ink
    // A 1-px ink-18 % ring around the icon (the app bar's settings button).
    property bool outlined: false
    property string toolTip: text

    // A disabled button gets no hover events, yet its hint often says why it
    // is disabled: the pointer is then watched from the parent.
    readonly property bool pointerOver: enabled ? hovered
                                                : parentHover.hovered
                                                  && parentHover.point.position.x >= x
                                                  && parentHover.point.position.x < x + width
                                                  && parentHover.point.position.y >= y
                                                  && parentHover.point.position.y < y + height

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // A desktop app: hints follow the pointer whatever the platform suggests.
    hoverEnabled: true
    Accessible.name: text

    HoverHandler {
        id: parentHover
        parent: control.parent
        enabled: control.toolTip.length > 0
    }
    ZmToolTip {
        objectName: "toolTip"
        text: control.toolTip
        visible: control.pointerOver && text.length > 0
    }

    contentItem: ZmIcon {
        name: control.iconName
        size: control.iconSize
        color: control.enabled ? control.iconColor : Theme.faintInk
    }
    background: Rectangle {
        radius: width / 2
        color: "transparent"
        border.width: control.outlined ? 1 : 0
        border.color: Theme.ink18
        ZmPressHighlight {
            pressed: control.down
            hovered: control.hovered
        }
        ZmFocusFrame {
            shown: control.visualFocus
        }
    }
}
