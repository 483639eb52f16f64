import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Settings

// The connection preferences, each stored as soon as it is changed.
ZmPage {
    id: page

    required property ConnectionSettingsModel model

    objectName: "connectionSettingsPage"

    readonly property var prefs: model ? model.preferences : null
    readonly property var values: prefs && prefs.hasValue ? prefs.value : ({})
    readonly property bool saving: model ? model.saving : false

    ZmAppBar {
        id: bar
        width: parent.width
        title: "连接设置"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    Column {
        id: status
        anchors.top: bar.bottom
        width: parent.width
        ZmText {
            objectName: "savingLine"
            visible: page.saving
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "正在保存…"
        }
        ZmText {
            objectName: "errorLine"
            visible: page.model.error.length > 0
            x: 20
            width: parent.width - 40
            text: page.model.error
            color: Theme.signalRed
        }
    }

    ZmSpinner {
        objectName: "preferencesLoading"
        anchors.centerIn: parent
        visible: page.prefs !== null && !page.prefs.hasValue && !page.prefs.hasError
        running: visible
    }

    Column {
        objectName: "preferencesError"
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        visible: page.prefs !== null && !page.prefs.hasValue && page.prefs.hasError
        ZmIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "restore"
            size: 40
            color: Theme.moss
        }
        ZmText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "暂时无法读取本机设置，请重试"
        }
        ZmOutlinedButton {
            objectName: "reloadPreferences"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "重新读取"
            onClicked: page.model.reload()
        }
    }

    Flickable {
        objectName: "preferencesList"
        anchors.top: status.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: page.prefs !== null && page.prefs.hasValue
        clip: true
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 20
            y: 8
            width: parent.width - 40
            spacing: 16

            SettingsPanel {
                width: parent.width
                SettingsRow {
                    objectName: "select-connection-protocol"
                    icon: "lan"
                    title: "协议偏好"
                    subtitle: page.values.protocolLabel || ""
                    tappable: !page.saving
                    onTapped: page.model.chooseProtocol()
                }
                ZmDivider { width: parent.width }
                SwitchRow {
                    key: "reduce-connection-motion"
                    title: "减少连接动画"
                    subtitle: "少一点首页连接时的动画"
                    checked: page.values.reduceMotion === true
                    active: !page.saving
                    onFlipped: (value) => page.model.setReduceMotion(value)
                }
            }

            ZmText {
                width: parent.width
                x: 4
                text: "Hysteria2 适合网络容易丢包的时候，由线路决定，这里不能单独选。"
                textStyle: "bodySmall"
                color: Theme.greyInk
            }

            SettingsPanel {
                width: parent.width
                SwitchRow {
                    key: "automatic-connect"
                    title: "自动连接"
                    subtitle: "下次打开 App，如果还能用，就自动连上"
                    checked: page.values.autoConnect === true
                    active: !page.saving
                    onFlipped: (value) => page.model.setAutoConnect(value)
                }
                ZmDivider { width: parent.width }
                SwitchRow {
                    key: "auto-recover"
                    title: "自动重连并切换线路"
                    subtitle: "掉线、卡死或切换 Wi-Fi / 移动数据时重连。当前线路不行，就改到同一国家或地区的其他线路"
                    checked: page.values.autoRecover === true
                    active: !page.saving
                    onFlipped: (value) => page.model.setAutoRecover(value)
                }
                ZmDivider { width: parent.width }
                SwitchRow {
                    key: "leak-protect"
                    title: "断网保护"
                    subtitle: "重连期间拦住本地网络。只有点「断开」才恢复。默认开启"
                    checked: page.values.leakProtect === true
                    active: !page.saving
                    onFlipped: (value) => page.model.setLeakProtect(value)
                }
                ZmDivider { width: parent.width }
                Item {
                    id: guidance
                    objectName: "kill-switch-guidance"
                    width: parent.width
                    implicitHeight: Math.max(40, guidanceTexts.implicitHeight) + 28
                    ZmTapArea {
                        label: "系统里的断网保护"
                        frameInset: 3
                        frameRadius: 14
                        onTapped: page.model.killSwitchHelp()
                    }
                    Column {
                        id: guidanceTexts
                        anchors.left: parent.left
                        anchors.leftMargin: 20
                        anchors.right: more.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        ZmText {
                            width: parent.width
                            text: "系统里的断网保护"
                            font: Theme.base(16, 600)
                            heightFactor: 1.4
                        }
                        ZmText {
                            width: parent.width
                            text: "应用拦不住进程被杀之后的流量。点「说明」看系统里怎么开"
                            textStyle: "labelSmall"
                        }
                    }
                    ZmText {
                        id: more
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        text: "说明"
                        font: Theme.base(14.5, 600)
                        color: Theme.moss
                        wrapMode: Text.NoWrap
                    }
                }
                ZmDivider { width: parent.width }
                SwitchRow {
                    key: "split-tunnel-unavailable"
                    title: "按应用分流"
                    subtitle: "还没做好。\n打开也不会分流"
                    checked: false
                    active: false
                }
                ZmDivider { width: parent.width }
                SwitchRow {
                    key: "bypass-mainland-unavailable"
                    title: "绕过中国大陆"
                    subtitle: "还没做好。\n打开也不会直连大陆"
                    checked: false
                    active: false
                }
            }

            ZmText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "这些偏好只保存在本机。"
                textStyle: "bodySmall"
                color: Theme.greyInk
            }
        }
    }
}
