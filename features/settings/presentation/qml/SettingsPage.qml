import QtQuick
import QtQml.Models
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Settings

// "我的": the account card and the rows that lead to every other screen.
ZmPage {
    id: page

    required property SettingsModel model

    objectName: "settingsPage"

    readonly property var me: model ? model.me : null
    readonly property var summary: me && me.hasValue ? me.value : ({})

    ZmAppBar {
        id: bar
        z: 1
        width: parent.width
        title: "设置"
        transparent: true
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    ZmSpinner {
        objectName: "settingsLoading"
        anchors.centerIn: parent
        visible: page.me !== null && !page.me.hasValue && !page.me.hasError
        running: visible
    }

    AccountLoadError {
        objectName: "settingsLoadError"
        anchors.top: bar.bottom
        width: parent.width
        visible: page.me !== null && !page.me.hasValue && page.me.hasError
        onRetry: page.model.retry()
    }

    RefreshList {
        objectName: "settingsList"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: page.me !== null && page.me.hasValue
        refresh: page.model ? page.model.refresh : null
        spacing: 16
        topMargin: 4
        bottomMargin: 28

        model: ObjectModel {
            Rectangle {
                objectName: "accountCard"
                x: 20
                width: page.width - 40
                height: cardRow.implicitHeight + 48
                radius: 24
                color: Theme.lime

                Item {
                    id: cardRow
                    x: 24
                    y: 24
                    width: parent.width - 48
                    implicitHeight: Math.max(cardTexts.implicitHeight, inverseMark.height)
                    Column {
                        id: cardTexts
                        anchors.left: parent.left
                        anchors.right: inverseMark.left
                        anchors.rightMargin: 12
                        anchors.bottom: parent.bottom
                        spacing: 6
                        Eyebrow {
                            text: "ACCOUNT · 我的"
                            color: Theme.ink
                        }
                        ZmText {
                            width: parent.width
                            text: "ZomelVPN"
                            font: Theme.display(24)
                            color: Theme.ink
                            wrapMode: Text.NoWrap
                        }
                        ZmText {
                            objectName: "accountNumber"
                            width: parent.width
                            text: page.summary.accountNo || ""
                            font: Theme.latin(24, 700, 1)
                            color: Theme.ink
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                    BrandMarkInverse {
                        id: inverseMark
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                    }
                }
            }

            SettingsPanel {
                x: 20
                width: page.width - 40
                SettingsRow {
                    objectName: "accountRow"
                    icon: "shield"
                    title: "账户与安全"
                    subtitle: page.summary.backupSubtitle || ""
                    tappable: true
                    onTapped: page.model.openAccount()
                }
                ZmDivider { width: parent.width }
                SettingsRow {
                    objectName: "devicesRow"
                    icon: "devices"
                    title: "设备管理"
                    subtitle: page.summary.deviceSubtitle || ""
                    tappable: true
                    onTapped: page.model.openDevices()
                }
            }

            SettingsPanel {
                x: 20
                width: page.width - 40
                SettingsRow {
                    objectName: "balanceRow"
                    icon: "account_balance_wallet"
                    title: "余额与流水"
                    subtitle: page.summary.balanceSubtitle || ""
                    tappable: true
                    onTapped: page.model.openBalance()
                }
                ZmDivider { width: parent.width }
                SettingsRow {
                    objectName: "trafficRow"
                    icon: "bar_chart"
                    title: "流量明细"
                    subtitle: "每日用量与设备分布"
                    tappable: true
                    onTapped: page.model.openTraffic()
                }
                ZmDivider { width: parent.width }
                SettingsRow {
                    objectName: "ordersRow"
                    icon: "receipt_long"
                    title: "订单记录"
                    tappable: true
                    onTapped: page.model.openOrders()
                }
                ZmDivider { width: parent.width }
                SettingsRow {
                    objectName: "redeemRow"
                    icon: "confirmation_number"
                    title: "兑换码"
                    subtitle: "周卡、月卡、年卡"
                    tappable: true
                    onTapped: page.model.openRedeem()
                }
                ZmDivider { width: parent.width }
                SettingsRow {
                    objectName: "inviteRow"
                    icon: "card_giftcard"
                    title: "邀请好友"
                    subtitle: "查看邀请码与奖励记录"
                    tappable: true
                    onTapped: page.model.openInvite()
                }
            }

            SettingsPanel {
                x: 20
                width: page.width - 40
                SettingsRow {
                    objectName: "connectionRow"
                    icon: "tune"
                    title: "连接设置"
                    subtitle: "协议偏好与连接动画"
                    tappable: true
                    onTapped: page.model.openConnectionSettings()
                }
                ZmDivider { width: parent.width }
                SettingsRow {
                    objectName: "languageRow"
                    icon: "language"
                    title: "语言"
                    subtitle: "简体中文"
                }
                ZmDivider { width: parent.width }
                SettingsRow {
                    objectName: "updateRow"
                    icon: "system_update"
                    title: "检测更新"
                    subtitle: "查看是否有新的安装包"
                    // Disabled while its check runs.
                    tappable: !page.model.checkingUpdate
                    opacity: page.model.checkingUpdate ? 0.5 : 1
                    onTapped: page.model.checkForUpdate()
                }
                ZmDivider { width: parent.width }
                SettingsRow {
                    objectName: "aboutRow"
                    icon: "info"
                    title: "关于ZomelVPN"
                    subtitle: page.model.version
                    tappable: true
                    onTapped: page.model.openAbout()
                }
                ZmDivider {
                    width: parent.width
                    visible: page.model.supportAvailable
                }
                SettingsRow {
                    objectName: "supportRow"
                    visible: page.model.supportAvailable
                    height: visible ? implicitHeight : 0
                    icon: "support_agent"
                    title: "联系客服"
                    subtitle: "Telegram"
                    tappable: true
                    onTapped: page.model.contactSupport()
                }
            }
        }
    }
}
