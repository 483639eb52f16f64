import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Track lime when on, oat when off; thumb ink when on, grey ink when off.
T.Switch {
    id: control

    implicitWidth: indicator.width + (text.length > 0 ? contentItem.implicitWidth + spacing : 0)
    implicitHeight: 32
    spacing: 12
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
        width: 52
        height: 32
        radius: 16
        y: (control.height - height) / 2
        color: control.checked ? Theme.lime : Theme.oat
        border.width: 2
        border.color: control.checked ? Theme.tideGreen : Theme.ink18
        opacity: control.enabled ? 1 : 0.5
        ZmFocusFrame {
            shown: control.visualFocus
        }

        Rectangle {
            width: control.checked ? 24 : 16
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 8
            color: control.checked ? Theme.ink : Theme.greyInk
            Behavior on x {
                NumberAnimation {
                    duration: 150
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    contentItem: ZmText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        verticalAlignment: Text.AlignVCenter
        visible: control.text.length > 0
    }
}
