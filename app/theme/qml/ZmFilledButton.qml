import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Lime, full width, 56 high, stadium; oat with faint ink when disabled.
T.Button {
    id: control

    implicitWidth: Math.max(64, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 56
    leftPadding: 26
    rightPadding: 26
    focusPolicy: Qt.StrongFocus

    contentItem: ZmText {
        text: control.text
        font: Theme.base(16, 700, 0.6)
        color: control.enabled ? Theme.ink : Theme.faintInk
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1
    }

    background: Rectangle {
        radius: height / 2
        color: control.enabled ? Theme.lime : Theme.oat
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.moss
        ZmPressHighlight {
            pressed: control.down
            hovered: control.hovered
        }
    }
}
