import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// A choice chip: oat, lime with a check mark when selected, stadium.
T.Button {
    id: control

    property string secondaryText

    checkable: true
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: 36
    leftPadding: 14
    rightPadding: 14
    focusPolicy: Qt.StrongFocus
    // Enter toggles the focused control as Space does.
    Keys.onReturnPressed: pressByKey()
    Keys.onEnterPressed: pressByKey()
    function pressByKey() {
        toggle();
        toggled();
        clicked();
    }

    contentItem: Row {
        spacing: 6
        ZmIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.checked
            name: "check"
            size: 16
            color: Theme.ink
        }
        ZmText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: Theme.base(13, 600)
            color: Theme.ink
            wrapMode: Text.NoWrap
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1
        }
        ZmText {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.secondaryText.length > 0
            text: control.secondaryText
            font: Theme.base(13, 600)
            color: Theme.ink
            wrapMode: Text.NoWrap
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1
        }
    }

    background: Rectangle {
        radius: height / 2
        color: control.checked ? Theme.lime : Theme.oat
        border.width: 1
        border.color: Theme.ink10
        ZmPressHighlight {
            pressed: control.down
            hovered: control.hovered
        }
        ZmFocusFrame {
            shown: control.visualFocus
        }
    }
}
