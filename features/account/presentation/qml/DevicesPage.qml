import QtQuick
import QtQml.Models
import Zomel.Theme
import Zomel.Views
import Zomel.Ui
import Zomel.Account

// 设备管理: the devices signed in against the account's limit.
ZmPage {
    id: page

    required property DevicesModel model

    readonly property var list: page.model.devices
    readonly property var value: list.hasValue ? list.value : ({})

    objectName: "devicesPage"

    ZmSpinner {
        anchors.centerIn: parent
        visible: page.list.loading && !page.list.hasValue && !page.list.hasError
        width: 32
        height: 32
    }

    AccountLoadError {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.list.hasError && !page.list.hasValue
        onRetry: page.model.reload()
    }

    RefreshList {
        objectName: "devicesList"
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: page.list.hasValue
        refresh: page.model.refresh
        spacing: 16
        topMargin: 24
        bottomMargin: 24

        model: page.value.devices || []
        list.header: Column {
            x: 24
            width: page.width - 48
            bottomPadding: 16
            spacing: 6
            ZmText {
                objectName: "deviceCount"
                text: page.value.count || ""
                font: Theme.base(40, 800)
            }
            ZmText {
                text: "已登录设备 / 可用设备名额"
                textStyle: "labelSmall"
                color: Theme.greyInk
            }
            ZmText {
                objectName: "devicesError"
                width: parent.width
                visible: page.model.error.length > 0
                text: page.model.error
                color: Theme.signalRed
            }
            ZmText {
                width: parent.width
                visible: (page.value.devices || []).length === 0
                horizontalAlignment: Text.AlignHCenter
                text: "暂无已登录设备"
            }
        }
        delegate: SettingsPanel {
            required property var modelData
            objectName: "device-" + modelData.id
            x: 24
            width: page.width - 48
            Column {
                x: 20
                width: parent.width - 40
                topPadding: 20
                bottomPadding: 20
                spacing: 6
                Item {
                    width: parent.width
                    height: Math.max(nameRow.height, removeButton.height)
                    Row {
                        id: nameRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        ZmIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.ios ? "phone_iphone" : "phone_android"
                            size: 22
                            color: Theme.greyInk
                        }
                        ZmText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.name
                            textStyle: "titleLarge"
                        }
                        Rectangle {
                            objectName: "currentChip"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: modelData.current
                            width: chipText.width + 16
                            height: 24
                            radius: 12
                            color: Theme.lime
                            ZmText {
                                id: chipText
                                anchors.centerIn: parent
                                text: "当前设备"
                                textStyle: "labelSmall"
                            }
                        }
                    }
                    ZmTextButton {
                        id: removeButton
                        objectName: "remove-device-" + modelData.id
                        anchors.right: parent.right
                        visible: !modelData.current
                        enabled: !page.model.removing
                        text: page.model.removingId === modelData.id ? "正在移除…" : "移除设备"
                        textColor: Theme.signalRed
                        onClicked: page.model.remove(modelData.id)
                    }
                }
                ZmText {
                    text: modelData.lastSeen
                    color: Theme.greyInk
                }
                ZmText {
                    text: modelData.created
                    color: Theme.greyInk
                }
            }
        }
        list.footer: ZmText {
            x: 24
            width: page.width - 48
            topPadding: 16
            text: "如需退出当前设备，请前往「账户与安全」。"
            textStyle: "labelSmall"
            color: Theme.greyInk
        }
    }

    ZmAppBar {
        id: appBar
        width: parent.width
        title: "设备管理"
        showBack: Nav.canPop
        onBack: Nav.pop()
        ZmIconButton {
            objectName: "refreshDevicesButton"
            iconName: "refresh"
            text: "刷新设备"
            enabled: !page.model.removing
            onClicked: page.model.reload()
        }
    }
}
