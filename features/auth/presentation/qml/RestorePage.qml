import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Ui
import Zomel.Auth

// Restore an account on this device with its account key.
ZmPage {
    id: page

    required property RestoreModel model

    objectName: "restorePage"

    TideBackdrop {
        anchors.fill: parent
        level: 0.84
        glow: 0.8
    }

    Column {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 24

        Eyebrow {
            text: "RESTORE · 恢复账户"
            color: Theme.moss
        }
        Item { width: 1; height: 10 }
        ZmText {
            width: parent.width
            text: "输入账户密钥"
            font: Theme.display(38)
            color: Theme.ink
            heightFactor: 1.1
        }
        Item { width: 1; height: 10 }
        ZmText {
            width: parent.width
            text: "形如 ZM-XXXX-XXXX-XXXX-XXXX-XXXX，大小写与连字符可省略。"
            font: Theme.font("labelSmall")
            color: Theme.greyInk
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 20 }
        ZmTextField {
            objectName: "keyField"
            width: parent.width
            hint: "ZM-…"
            errorText: page.model.error
            text: page.model.key
            onTextChanged: page.model.key = text
            input.font.letterSpacing: 1.2
            inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
            onAccepted: page.model.submit()
        }
        Item { width: 1; height: 16 }
        ZmFilledButton {
            objectName: "restoreButton"
            width: parent.width
            text: "恢复"
            enabled: !page.model.busy
            onClicked: page.model.submit()
        }
    }

    ZmAppBar {
        id: appBar
        width: parent.width
        title: "恢复账户"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }
}
