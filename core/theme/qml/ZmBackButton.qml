import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// The back action of every app bar: a 38-px ring holding a rounded left arrow.
T.Button {
    id: control

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.name: "返回"

    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 38
            height: 38
            radius: 19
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
            ZmIcon {
                anchors.centerIn: parent
                name: "arrow_back"
                size: 19
                color: Theme.ink
            }
        }
    }
    background: null
}
