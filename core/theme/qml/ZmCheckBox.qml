import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Lime fill when checked, ink check mark, radius 6, 1.5-px ink-18 % side.
T.CheckBox {
    id: control

    implicitWidth: indicator.width + (text.length > 0 ? contentItem.implicitWidth + spacing : 0)
    implicitHeight: Math.max(24, contentItem.implicitHeight)
    spacing: 10
    focusPolicy: Qt.StrongFocus
    // Enter toggles the focused control as Space does.
    Keys.onReturnPressed: pressByKey()
    Keys.onEnterPressed: pressByKey()
    function pressByKey() {
        toggle();
        toggled();
        clicked();
    }

    indicator: Rectangle {
        width: 20
        height: 20
        radius: 6
        y: (control.height - height) / 2
        color: control.checked ? Theme.lime : "transparent"
        border.width: control.checked ? 0 : 1.5
        border.color: Theme.ink18
        ZmFocusFrame {
            shown: control.visualFocus
        }
        ZmIcon {
            anchors.centerIn: parent
            visible: control.checked
            name: "check"
            size: 16
            color: Theme.ink
        }
    }

    contentItem: ZmText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        verticalAlignment: Text.AlignVCenter
    }
}
