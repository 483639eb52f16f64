import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Ui
import Zomel.Account

// 账户与安全: how the account signs in, its password, and signing out.
ZmPage {
    id: page

    required property AccountModel model

    readonly property var me: page.model.me
    readonly property var account: me.hasValue ? me.value : ({})
    readonly property bool addressAccount: (account.loginAddress || "").length > 0
    readonly property string statusLine: account.active ? "账户状态 · 正常" : "账户状态 · 暂停使用"

    objectName: "accountPage"

    ZmSpinner {
        anchors.centerIn: parent
        visible: page.me.loading && !page.me.hasValue && !page.me.hasError
        width: 32
        height: 32
    }

    AccountLoadError {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.me.hasError && !page.me.hasValue
        onRetry: page.model.retry()
    }

    Flickable {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.me.hasValue
        contentHeight: content.height + 48
        clip: true

        Column {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            SettingsPanel {
                objectName: "loginPanel"
                width: parent.width
                visible: page.addressAccount
                Column {
                    x: 20
                    width: parent.width - 40
                    topPadding: 20
                    bottomPadding: 20
                    spacing: 8
                    ZmText {
                        text: "登录地址（USDT · TRC20）"
                        textStyle: "labelSmall"
                        color: Theme.greyInk
                    }
                    Item {
                        width: parent.width
                        height: Math.max(addressText.height, copyAddress.height)
                        ZmSelectableText {
                            id: addressText
                            objectName: "loginAddressText"
                            width: parent.width - copyAddress.width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.account.loginAddress || ""
                            font: Theme.base(16, 700, 0.4)
                        }
                        ZmIconButton {
                            id: copyAddress
                            objectName: "copyAddressButton"
                            anchors.right: parent.right
                            iconName: "content_copy"
                            text: "复制地址"
                            onClicked: page.model.copyAccount(page.account.loginAddress, "地址")
                        }
                    }
                    ZmText {
                        text: page.statusLine
                        textStyle: "bodySmall"
                        color: Theme.greyInk
                    }
                }
            }
            SettingsPanel {
                width: parent.width
                visible: page.addressAccount
                Column {
                    x: 20
                    width: parent.width - 40
                    topPadding: 20
                    bottomPadding: 20
                    spacing: 10
                    Row {
                        spacing: 8
                        ZmIcon {
                            name: "lock"
                            size: 20
                            color: Theme.amber
                        }
                        ZmText {
                            text: "登录密码"
                            textStyle: "titleMedium"
                        }
                    }
                    ZmText {
                        width: parent.width
                        text: "忘记密码时，可以从这个地址转一笔很小的 TRX 来重设密码。"
                    }
                    ZmOutlinedButton {
                        objectName: "changePasswordButton"
                        text: "修改密码"
                        onClicked: page.model.changePassword()
                    }
                    ZmText {
                        width: parent.width
                        text: "请勿向任何人提供密码，包括自称客服的人。"
                        color: Theme.greyInk
                    }
                }
            }

            SettingsPanel {
                objectName: "accountNoPanel"
                width: parent.width
                visible: !page.addressAccount
                Column {
                    x: 20
                    width: parent.width - 40
                    topPadding: 20
                    bottomPadding: 20
                    spacing: 8
                    ZmText {
                        text: "我的账户号"
                        textStyle: "labelSmall"
                        color: Theme.greyInk
                    }
                    Item {
                        width: parent.width
                        height: Math.max(numberText.height, copyNumber.height)
                        ZmSelectableText {
                            id: numberText
                            objectName: "accountNoText"
                            width: parent.width - copyNumber.width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: (page.account.accountNo || "").length > 0 ? page.account.accountNo : "—"
                            font: Theme.base(28, 800, 1)
                        }
                        ZmIconButton {
                            id: copyNumber
                            objectName: "copyAccountNoButton"
                            anchors.right: parent.right
                            iconName: "content_copy"
                            text: "复制账户号"
                            enabled: (page.account.accountNo || "").length > 0
                            onClicked: page.model.copyAccount(page.account.accountNo, "")
                        }
                    }
                    ZmText {
                        objectName: "statusLine"
                        text: page.statusLine
                        textStyle: "bodySmall"
                        color: Theme.greyInk
                    }
                }
            }
            SettingsPanel {
                width: parent.width
                visible: !page.addressAccount
                Column {
                    x: 20
                    width: parent.width - 40
                    topPadding: 20
                    bottomPadding: 20
                    spacing: 10
                    Row {
                        spacing: 8
                        ZmIcon {
                            name: "key"
                            size: 20
                            color: Theme.amber
                        }
                        ZmText {
                            objectName: "backupTitle"
                            text: page.account.backupAcknowledged ? "已确认保存账户密钥" : "请妥善保存账户密钥"
                            textStyle: "titleMedium"
                        }
                    }
                    ZmText {
                        width: parent.width
                        text: "账户密钥在创建账户时展示，用于在新设备上找回账户。当前版本不会再次显示或复制密钥。"
                    }
                    ZmText {
                        width: parent.width
                        text: "请勿向任何人提供账户密钥，包括自称客服的人。"
                        color: Theme.greyInk
                    }
                }
            }

            ZmText {
                objectName: "accountError"
                width: parent.width
                visible: page.model.error.length > 0
                text: page.model.error
                color: Theme.signalRed
            }

            ZmOutlinedButton {
                id: signOut
                objectName: "signOutButton"
                width: parent.width
                height: 52
                enabled: !page.model.signingOut
                text: page.model.signingOut ? "正在退出…" : "退出当前账户"
                onClicked: page.model.logout(page.addressAccount ? true : !!page.account.backupAcknowledged,
                                             page.addressAccount)
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        ZmSpinner {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: page.model.signingOut
                            width: 18
                            height: 18
                        }
                        ZmIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !page.model.signingOut
                            name: "logout"
                            size: 18
                            color: Theme.signalRed
                        }
                        ZmText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: signOut.text
                            font: Theme.base(15, 600, 0.6)
                            color: Theme.signalRed
                            wrapMode: Text.NoWrap
                        }
                    }
                }
            }
        }
    }

    ZmAppBar {
        id: appBar
        width: parent.width
        title: "账户与安全"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }
}
