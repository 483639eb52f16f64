import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Scenes
import Zomel.Ui
import Zomel.Auth

// Forgotten password: the registered address, then a small TRX transfer
// from it that proves ownership, then the new password.
ZmPage {
    id: page

    required property ResetPasswordModel model

    objectName: "resetPasswordPage"

    component CopyRow: Rectangle {
        id: row
        property string label
        property string value
        property bool emphasised: false
        signal copy()

        width: parent.width
        height: rowColumn.height + 24
        radius: 14
        color: Qt.rgba(Theme.dividerBeige.r, Theme.dividerBeige.g, Theme.dividerBeige.b, 0.6)
        Column {
            id: rowColumn
            x: 12
            y: 12
            width: parent.width - 24 - copyButton.width
            spacing: 4
            ZmText {
                text: row.label
                textStyle: "labelSmall"
                color: Theme.greyInk
            }
            ZmSelectableText {
                width: parent.width
                text: row.value
                cursorVisible: false
                font: row.emphasised ? Theme.base(26, 800, 0.5) : Theme.base(14, 600, 0.2)
                color: row.emphasised ? Theme.amber : Theme.ink
            }
        }
        ZmIconButton {
            id: copyButton
            objectName: row.objectName + "Copy"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "content_copy"
            text: "复制"
            onClicked: row.copy()
        }
    }

    AuthLayout {
        objectName: "addressStep"
        anchors.fill: parent
        topInset: appBar.height
        visible: !page.model.hasChallenge

        Eyebrow {
            text: "RECOVER · 找回密码"
            color: Theme.moss
        }
        Item { width: 1; height: 10 }
        ZmText {
            width: parent.width
            text: "输入注册地址"
            font: Theme.display(38)
            color: Theme.ink
            heightFactor: 1.1
        }
        Item { width: 1; height: 10 }
        ZmText {
            objectName: "leadText"
            width: parent.width
            text: "下一步会告诉你要转多少 TRX、转到哪里。从注册地址转出，用来证明是你本人。"
            color: Theme.greyInk
        }
        Item { width: 1; height: 16 }
        BrandSceneArt {
            width: parent.width
            scene: 1
            compact: true
        }
        Item { width: 1; height: 12 }
        ZmTextField {
            objectName: "addressField"
            width: parent.width
            label: "USDT 地址（TRC20）"
            errorText: page.model.message
            text: page.model.address
            onTextChanged: page.model.address = text
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
            onAccepted: page.model.start()
        }
        Item { width: 1; height: 16 }
        ZmFilledButton {
            objectName: "nextButton"
            width: parent.width
            text: page.model.starting ? "" : "下一步"
            enabled: !page.model.starting
            onClicked: page.model.start()
            ZmSpinner {
                anchors.centerIn: parent
                visible: page.model.starting
                width: 20
                height: 20
            }
        }
    }

    AuthLayout {
        objectName: "transferStep"
        anchors.fill: parent
        topInset: appBar.height
        visible: page.model.hasChallenge

        Eyebrow {
            text: "VERIFY · 链上验证"
            color: Theme.moss
        }
        Item { width: 1; height: 10 }
        ZmText {
            width: parent.width
            text: "转账验证"
            font: Theme.display(38)
            color: Theme.ink
            heightFactor: 1.1
        }
        Item { width: 1; height: 10 }
        ZmText {
            width: parent.width
            text: "请用注册地址所在的钱包，转出下面这个金额。金额要完全一样，多一位少一位都查不到。"
            color: Theme.greyInk
            heightFactor: 1.6
        }
        Item { width: 1; height: 16 }
        CopyRow {
            objectName: "amountRow"
            label: "转账金额（TRX）"
            value: page.model.amount
            emphasised: true
            onCopy: page.model.copyAmount()
        }
        Item { width: 1; height: 10 }
        CopyRow {
            objectName: "payToRow"
            label: "收款地址（TRON）"
            value: page.model.payTo
            onCopy: page.model.copyPayTo()
        }
        Item { width: 1; height: 10 }
        ZmText {
            objectName: "deadlineText"
            width: parent.width
            text: page.model.deadline
            textStyle: "labelSmall"
            color: Theme.amber
        }
        Item { width: 1; height: 16 }
        ZmTextField {
            objectName: "newPasswordField"
            width: parent.width
            label: "新密码"
            helper: "至少 8 位，包含字母和数字"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            enabled: !page.model.locked
            text: page.model.newPassword
            onTextChanged: page.model.newPassword = text
        }
        Item { width: 1; height: 14 }
        ZmTextField {
            objectName: "repetitionField"
            width: parent.width
            label: "再输一次新密码"
            echoMode: TextInput.Password
            input.passwordCharacter: "•"
            enabled: !page.model.locked
            text: page.model.repetition
            onTextChanged: page.model.repetition = text
        }

        footer: [
            Row {
                width: parent.width
                visible: page.model.status.length > 0
                spacing: 8
                bottomPadding: 10
                ZmSpinner {
                    width: 16
                    height: 16
                }
                ZmText {
                    objectName: "statusText"
                    width: parent.width - 24
                    text: page.model.status
                    textStyle: "bodyMedium"
                }
            },
            ZmText {
                objectName: "transferMessage"
                width: parent.width
                visible: page.model.message.length > 0
                text: page.model.message
                textStyle: "bodyMedium"
                color: Theme.signalRed
                bottomPadding: 10
            },
            ZmOutlinedButton {
                objectName: "stopButton"
                width: parent.width
                visible: page.model.waiting
                text: "停止等待"
                onClicked: page.model.stopWaiting()
            },
            ZmFilledButton {
                objectName: "paidButton"
                width: parent.width
                visible: !page.model.waiting
                text: "我已转账，重设密码"
                onClicked: page.model.beginWaiting()
            },
            Item { width: 1; height: 8 },
            ZmTextButton {
                objectName: "restartButton"
                width: parent.width
                text: "重新发起"
                enabled: !page.model.locked
                onClicked: page.model.restart()
            }
        ]
    }

    ZmAppBar {
        id: appBar
        width: parent.width
        title: "找回密码"
        transparent: true
        showBack: Nav.canPop
        onBack: Nav.pop()
    }
}
