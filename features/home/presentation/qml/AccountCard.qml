import QtQuick
import Zomel.Theme
import Zomel.Views

// The one-line account summary, with the ways on for a blocked account.
ZmPanel {
    id: card

    property var model

    Column {
        width: card.width - 2 * card.padding
        spacing: 8
        ZmText {
            objectName: "orderLink"
            visible: card.model.showOrderLink
            text: "有一笔待付款订单 · 继续支付"
            color: Theme.amber
            textStyle: "labelSmall"
            TapHandler { onTapped: card.model.open("order") }
        }
        ZmText {
            visible: card.model.accountLoading
            text: "正在同步…"
        }
        ZmText {
            visible: card.model.accountError
            text: "账户信息暂时没同步上"
            color: Theme.signalRed
        }
        Item {
            visible: !card.model.accountLoading && !card.model.accountError
            width: parent.width
            height: Math.max(eyebrow.implicitHeight, pill.height)
            Eyebrow { id: eyebrow; text: "ACCOUNT · 账户"; color: Theme.faintInk }
            Rectangle {
                id: pill
                visible: card.model.planPill.length > 0
                anchors.right: parent.right
                height: planText.implicitHeight + 8
                width: planText.implicitWidth + 20
                radius: height / 2
                color: Theme.lime
                ZmText {
                    id: planText
                    objectName: "planPill"
                    anchors.centerIn: parent
                    text: card.model.planPill
                    font: Theme.base(13, 700)
                    wrapMode: Text.NoWrap
                }
            }
        }
        ZmText {
            objectName: "accountLine"
            visible: !card.model.accountLoading && !card.model.accountError
            width: parent.width
            text: card.model.accountLine
            lineHeight: 1.6
            color: card.model.accountBlocked ? Theme.amber : Theme.greyInk
            TapHandler {
                enabled: card.model.accountBlocked
                onTapped: card.model.open("plans")
            }
        }
        ZmTextButton {
            objectName: "accountRedeem"
            visible: card.model.showRedeem
            text: "兑换码"
            onClicked: card.model.open("redeem")
        }
    }
}
