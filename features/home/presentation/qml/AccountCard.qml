import QtQuick
import Zomel.Theme
import Zomel.Views
import Zomel.Home

// The one-line account summary, with the ways on for a blocked account.
ZmPanel {
    id: card

    required property HomeModel model

    // A line of text that a tap (or Enter and Space) follows.
    component LinkText: ZmText {
        id: link
        property bool linked: true
        signal followed()
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: linked
        ZmTapArea {
            visible: link.linked
            label: link.text
            Accessible.role: Accessible.Link
            frameInset: -2
            frameRadius: 6
            onTapped: link.followed()
        }
    }

    Column {
        width: card.width - 2 * card.padding
        spacing: 8
        LinkText {
            objectName: "orderLink"
            visible: card.model.showOrderLink
            width: Math.min(implicitWidth, parent.width)
            text: "有一笔待付款订单 · 继续支付"
            color: Theme.amber
            textStyle: "labelSmall"
            onFollowed: card.model.openPendingOrder()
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
                // A long plan name is cut short, never run past the card.
                width: Math.min(planText.implicitWidth + 20, Math.max(40, parent.width - eyebrow.implicitWidth - 12))
                radius: height / 2
                color: Theme.lime
                ZmText {
                    id: planText
                    objectName: "planPill"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, pill.width - 20)
                    text: card.model.planPill
                    font: Theme.base(13, 700)
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
        }
        LinkText {
            objectName: "accountLine"
            visible: !card.model.accountLoading && !card.model.accountError
            width: parent.width
            linked: card.model.accountBlocked
            // A no-break space before each separator: a wrapped line never
            // starts with " · ".
            text: card.model.accountLine.replace(/ · /g, "\u00a0· ")
            heightFactor: 1.6
            color: card.model.accountBlocked ? Theme.amber : Theme.greyInk
            onFollowed: card.model.openPlans()
        }
        ZmTextButton {
            objectName: "accountRedeem"
            visible: card.model.showRedeem
            text: "兑换码"
            onClicked: card.model.openRedeem()
        }
    }
}
