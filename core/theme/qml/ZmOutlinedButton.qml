import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Ink text, 1-px ink-18 % side, full width, 52 high, stadium; an optional
// leading icon.
T.Button {
    id: control

    property string iconName

    implicitWidth: Math.max(64, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 52
    leftPadding: 22
    rightPadding: 22
    focusPolicy: Qt.StrongFocus
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: ZmIconLabel {
        iconName: control.iconName
        text: control.text
        font: Theme.base(15, 600, 0.6)
        color: control.enabled ? Theme.ink : Theme.faintInk
    }

    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.width: 1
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
