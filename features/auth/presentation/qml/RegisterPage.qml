import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Scenes
import Zomel.Ui
import Zomel.Auth

// Create an account: the user's own TRC20 address and a new password.
ZmPage {
    id: page

    required property RegisterModel model

    objectName: "registerPage"

    AuthLayout {
        anchors.fill: parent
        topInset: appBar.height

        Eyebrow {
            text: "SIGN UP · 注册"
            color: Theme.moss
        }
        Item { width: 1; height: 10 }
        ZmText {
            width: parent.width
            text: "创建账户"
            font: Theme.display(38)
            color: Theme.ink
            heightFactor: 1.1
        }
        Item { width: 1; height: 10 }
        ZmText {
            objectName: "leadText"
            width: parent.width
            text: "账号就是你的 USDT 地址，密码自己设置。注册后可领 24 小时免费试用。"
            textStyle: "bodyMedium"
            color: Theme.greyInk
        }
        Item { width: 1; height: 16 }
        BrandSceneArt {
            width: parent.width
            scene: 3
            compact: true
        }
        Item { width: 1; height: 12 }
        ZmText {
            width: parent.width
            text: "打开 TronLink 或 imToken，在资产页找到 USDT（TRC20），点复制，再回到这里粘贴。不要用交易所的充值地址。"
            textStyle: "labelSmall"
        }
        Item { width: 1; height: 16 }
        ZmTextField {
            objectName: "addressField"
            width: parent.width
            label: "USDT 地址（TRC20）"
            hint: "T 开头，共 34 位"
            errorText: page.model.addressError
            text: page.model.address
            onTextChanged: page.model.address = text
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
            suffixIcon: "content_paste"
            suffixToolTip: "粘贴"
            onSuffixClicked: page.model.paste()
        }
        Item { width: 1; height: 14 }
        ZmTextField {
            objectName: "passwordField"
            width: parent.width
            label: "设置密码"
            helper: "至少 8 位，包含字母和数字"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            text: page.model.password
            onTextChanged: page.model.password = text
        }
        Item { width: 1; height: 14 }
        ZmTextField {
            objectName: "repetitionField"
            width: parent.width
            label: "再输一次密码"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            errorText: page.model.passwordError
            text: page.model.repetition
            onTextChanged: page.model.repetition = text
            onAccepted: page.model.submit()
        }
        Item { width: 1; height: 16 }
        Rectangle {
            width: parent.width
            height: note.implicitHeight + 24
            radius: 14
            color: Qt.rgba(Theme.dividerBeige.r, Theme.dividerBeige.g, Theme.dividerBeige.b, 0.6)
            ZmText {
                id: note
                x: 12
                y: 12
                width: parent.width - 24
                text: "请填写你自己钱包（如 TronLink、imToken）的地址，不要填交易所的充值地址。忘记密码时，需要从这个地址转一笔很小的 TRX 来证明是你本人。"
                textStyle: "bodyMedium"
                color: Theme.amber
                heightFactor: 1.6
            }
        }

        footer: [
            ZmText {
                objectName: "formError"
                width: parent.width
                visible: page.model.formError.length > 0
                text: page.model.formError
                textStyle: "bodyMedium"
                color: Theme.signalRed
                bottomPadding: 10
            },
            ZmFilledButton {
                objectName: "submitButton"
                width: parent.width
                text: page.model.busy ? "" : "注册并登录"
                enabled: !page.model.busy
                onClicked: page.model.submit()
                ZmSpinner {
                    anchors.centerIn: parent
                    visible: page.model.busy
                    width: 20
                    height: 20
                }
            },
            Item { width: 1; height: 8 },
            ZmTextButton {
                objectName: "toLoginButton"
                width: parent.width
                text: "已有账户？去登录"
                enabled: !page.model.busy
                onClicked: page.model.toLogin()
            }
        ]
    }

    ZmAppBar {
        id: appBar
        width: parent.width
        title: "注册"
        transparent: true
        showBack: Nav.canPop
        onBack: Nav.pop()
    }
}
