import QtQuick
import Zomel.Theme
import Zomel.Views

// The home screen's floating tab bar: four tabs, the selected one wider and
// on a lime pill.
Item {
    id: bar

    property int current: 0
    // The system's bottom inset, when larger than the bar's own margin.
    property real bottomInset: 0
    signal selected(int index)

    readonly property var tabs: [
        { "label": "连接", "icon": "shield" },
        { "label": "套餐", "icon": "workspace_premium" },
        { "label": "邀请", "icon": "card_giftcard" },
        { "label": "我的", "icon": "person" }
    ]

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.leftMargin: 16
    anchors.rightMargin: 16
    anchors.bottomMargin: Math.max(14, bottomInset)
    height: 66

    SoftShadow {
        x: -blur
        y: -blur + 10
        width: parent.width + 2 * blur
        height: parent.height + 2 * blur
        radius: 33
        blur: 28
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.14)
    }
    Rectangle {
        anchors.fill: parent
        radius: 33
        color: Qt.rgba(Theme.paper.r, Theme.paper.g, Theme.paper.b, 0.97)
        border.width: 1
        border.color: Theme.ink10
    }
    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 7
        Repeater {
            model: bar.tabs
            delegate: Item {
                id: tab
                required property int index
                required property var modelData
                readonly property bool isSelected: index === bar.current
                objectName: "tab" + index
                width: row.width * (isSelected ? 5 : 4) / 17
                height: row.height

                Rectangle {
                    anchors.fill: parent
                    radius: 26
                    color: tab.isSelected ? Theme.lime : "transparent"
                    Behavior on color {
                        ColorAnimation {
                            duration: 220
                            easing.type: Easing.OutCubic
                        }
                    }
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    scale: Math.min(1, (tab.width - 8) / Math.max(1, implicitWidth))
                    ZmIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: tab.modelData.icon
                        size: 20
                        color: tab.isSelected ? Theme.ink : Theme.greyInk
                    }
                    ZmText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.modelData.label
                        font: Theme.base(13, tab.isSelected ? 700 : 500)
                        color: tab.isSelected ? Theme.ink : Theme.greyInk
                        wrapMode: Text.NoWrap
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: 1
                    }
                }
                ZmTapArea {
                    radius: 26
                    label: tab.modelData.label
                    Accessible.checkable: true
                    Accessible.checked: tab.isSelected
                    onTapped: bar.selected(tab.index)
                }
            }
        }
    }
}
