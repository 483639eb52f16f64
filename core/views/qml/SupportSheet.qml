import QtQuick
import Zomel.Theme

// The support sheet's body: the link as selectable plain text and a copy
// button; `actions` copies and closes.
ZmFitColumn {
    id: sheet

    property var overlay
    property string link
    property var actions

    topPadding: 8
    bottomPadding: 40

    ZmText {
        width: parent.width
        text: "Telegram 客服"
        textStyle: "headlineMedium"
    }
    ZmText {
        width: parent.width
        text: "在 Telegram 里联系我们。请不要把密码或账户密钥发给任何人。"
        textStyle: "bodyMedium"
        color: Theme.greyInk
    }
    ZmSelectableText {
        objectName: "supportLink"
        width: parent.width
        text: sheet.link
        textStyle: "bodyLarge"
    }
    footer: ZmFilledButton {
        objectName: "copySupportLink"
        width: parent.width
        text: "复制链接"
        onClicked: sheet.actions.copy()
    }
}
