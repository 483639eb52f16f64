import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Moss text on nothing, stadium; an optional leading icon. `textColor`
// recolours text and icon (signal red for removals); disabled is faint ink.
T.Button {
    id: control

    property string iconName
    property color textColor: Theme.moss

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(40, contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: 14
    rightPadding: 14
    topPadding: 10
    bottomPadding: 10
    focusPolicy: Qt.StrongFocus
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: ZmIconLabel {
        iconName: control.iconName
        text: control.text
        font: Theme.base(14.5, 600, 0.2)
        color: control.enabled ? control.textColor : Theme.faintInk
        spacing: 6
    }

    background: Rectangle {
        radius: height / 2
        color: "transparent"
        ZmPressHighlight {
            pressed: control.down
            hovered: control.hovered
        }
        ZmFocusFrame {
            shown: control.visualFocus
        }
    }
}
