import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Lime with ink content, full width, 56 high, stadium; oat with faint ink
// when disabled; an optional leading icon. `fillColor` and `textColor` set
// another pair (an ink button on a lime card).
T.Button {
    id: control

    property string iconName
    property color fillColor: Theme.lime
    property color textColor: Theme.ink

    implicitWidth: Math.max(64, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 56
    leftPadding: 26
    rightPadding: 26
    focusPolicy: Qt.StrongFocus
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: ZmIconLabel {
        iconName: control.iconName
        iconSize: 20
        text: control.text
        font: Theme.base(16, 700, 0.6)
        color: control.enabled ? control.textColor : Theme.faintInk
        elides: true
    }

    background: Rectangle {
        radius: height / 2
        color: control.enabled ? control.fillColor : Theme.oat
        ZmPressHighlight {
            pressed: control.down
            hovered: control.hovered
        }
        ZmFocusFrame {
            shown: control.visualFocus
        }
    }
}
