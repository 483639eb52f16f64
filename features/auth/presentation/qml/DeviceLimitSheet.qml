import QtQuick
import Zomel.Theme

// Which device to remove at the device limit: a tap closes the sheet with
// the device's id.
Column {
    id: sheet

    property var overlay
    property string title
    property var devices: []

    objectName: "deviceLimitSheet"
    padding: 20
    spacing: 8

    ZmText {
        width: sheet.width - 40
        text: sheet.title
        textStyle: "titleLarge"
    }
    ZmText {
        width: sheet.width - 40
        text: "当前套餐的设备名额已满。选择一台移除后，这台手机才能登录。"
        textStyle: "labelSmall"
    }
    Item { width: 1; height: 4 }
    Repeater {
        model: sheet.devices
        delegate: Item {
            id: row

            required property var modelData
            required property int index

            objectName: "deviceRow" + index
            width: sheet.width - 40
            height: Math.max(56, texts.implicitHeight + 16)

            Column {
                id: texts
                anchors.left: parent.left
                anchors.right: removeIcon.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                ZmText {
                    width: parent.width
                    text: row.modelData.title
                    textStyle: "titleMedium"
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
                ZmText {
                    width: parent.width
                    text: row.modelData.subtitle
                    textStyle: "bodySmall"
                }
            }
            ZmIcon {
                id: removeIcon
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "remove_circle_outline"
                size: 24
                color: Theme.signalRed
            }
            ZmTapArea {
                label: row.modelData.title
                radius: 14
                frameInset: -6
                onTapped: sheet.overlay.close(row.modelData.id)
            }
        }
    }
}
