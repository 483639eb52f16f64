import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Ui
import Zomel.Auth

// Sign in with the account's TRC20 address and password.
ZmPage {
    id: page

    required property LoginModel model

    objectName: "loginPage"

    AuthLayout {
        anchors.fill: parent
        topInset: appBar.height

        BrandMark {
            size: 52
        }
        Item { width: 1; height: 20 }
        Eyebrow {
            text: "SIGN IN · 登录"
            color: Theme.moss
        }
        Item { width: 1; height: 10 }
        ZmText {
            width: parent.width
            text: "欢迎回来"
            font: Theme.display(38)
            color: Theme.ink
            heightFactor: 1.1
        }
        Item { width: 1; height: 24 }
        ZmTextField {
            id: addressField
            objectName: "addressField"
            width: parent.width
            label: "USDT 地址（TRC20）"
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
            label: "密码"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            errorText: page.model.passwordError
            text: page.model.password
            onTextChanged: page.model.password = text
            onAccepted: page.model.submit()
        }
        Item {
            width: parent.width
            height: forgot.height
            ZmTextButton {
                id: forgot
                objectName: "forgotButton"
                anchors.right: parent.right
                text: "忘记密码？"
                enabled: !page.model.busy
                onClicked: page.model.forgotPassword()
            }
        }
        Item { width: 1; height: 12 }
        ZmFilledButton {
            objectName: "loginButton"
            width: parent.width
            text: page.model.busy ? "" : "登录"
            enabled: !page.model.busy
            onClicked: page.model.submit()
            ZmSpinner {
                objectName: "loginProgress"
                anchors.centerIn: parent
                visible: page.model.busy
                width: 20
                height: 20
            }
        }
        Item { width: 1; height: 8 }
        ZmTextButton {
            objectName: "toRegisterButton"
            width: parent.width
            text: "还没有账户？去注册"
            enabled: !page.model.busy
            onClicked: page.model.toRegistration()
        }
    }

    ZmAppBar {
        id: appBar
        width: parent.width
        title: "登录"
        transparent: true
        showBack: Nav.canPop
        onBack: Nav.pop()
    }
}
