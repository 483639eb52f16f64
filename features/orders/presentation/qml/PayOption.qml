import QtQuick
import Zomel.Theme

// One selectable pay method: a rounded box with a radio mark.
Rectangle {
    id: option

    property string title
    property string subtitle
    property bool selected: false
    signal tapped

    implicitHeight: texts.implicitHeight + 32
    radius: 14
    color: "transparent"
    border.width: 1
    border.color: selected ? Theme.moss : Theme.dividerBeige
    opacity: enabled ? 1 : 0.5

    Column {
        id: texts
        x: 16
        y: 16
        width: parent.width - 32 - radio.width - 12
        spacing: 4
        ZmText {
            width: parent.width
            text: option.title
            font: Theme.base(16, 700)
        }
        ZmText {
            width: parent.width
            text: option.subtitle
            font: Theme.base(12)
            color: Theme.greyInk
        }
    }
    ZmIcon {
        id: radio
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: option.selected ? "radio_button_checked" : "radio_button_unchecked"
        color: option.selected ? Theme.moss : Theme.greyInk
    }
    ZmTapArea {
        label: option.title
        Accessible.checkable: true
        Accessible.checked: option.selected
        onTapped: option.tapped()
    }
}
