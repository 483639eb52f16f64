import QtQuick
import Zomel.Theme

// The protocol choice: one row per preference, the current one checked; a
// tap closes the sheet with the row's stored form.
Item {
    id: sheet

    property var overlay
    property string current
    property var options: []

    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 24
        y: 4
        width: parent.width - 48
        spacing: 8

        ZmText {
            width: parent.width
            text: "选择协议偏好"
            textStyle: "headlineSmall"
        }
        ZmText {
            width: parent.width
            text: "保存在这台设备上。自建节点用 WireGuard，出口线路用它自己的协议。"
            textStyle: "bodyMedium"
            color: Theme.greyInk
        }
        Item { width: 1; height: 4 }
        Repeater {
            model: sheet.options
            delegate: Item {
                id: option
                required property var modelData
                readonly property bool selected: modelData.wire === sheet.current
                objectName: "protocol-" + modelData.wire
                width: column.width
                implicitHeight: Math.max(40, optionTexts.implicitHeight) + 20

                ZmTapArea {
                    label: option.modelData.label
                    radius: 14
                    frameInset: -6
                    Accessible.checkable: true
                    Accessible.checked: option.selected
                    onTapped: sheet.overlay.close(option.modelData.wire)
                }
                Column {
                    id: optionTexts
                    anchors.left: parent.left
                    anchors.right: mark.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    ZmText {
                        width: parent.width
                        text: option.modelData.label
                        font: Theme.base(16, 600)
                        heightFactor: 1.4
                    }
                    ZmText {
                        width: parent.width
                        text: option.modelData.subtitle
                        textStyle: "labelSmall"
                    }
                }
                ZmIcon {
                    id: mark
                    objectName: "selectedMark"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: option.selected
                    name: "check_circle"
                    size: 22
                    color: Theme.amber
                }
            }
        }
    }
}
