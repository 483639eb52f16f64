import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Orders

// A paid order took effect: the plan is active, or the amount went to the
// balance.
ZmPage {
    id: page

    required property PayResultModel model

    objectName: "payResultPage"

    readonly property bool credited: model ? model.credited : false

    TideBackdrop {
        anchors.fill: parent
        level: 0.66
        glow: 1.3
    }

    Column {
        x: 24
        width: parent.width - 48
        height: parent.height
        spacing: 14

        Item {
            width: 1
            height: Math.max(0, (parent.height - middle.implicitHeight - homeButton.height - 24) / 2)
        }
        Column {
            id: middle
            width: parent.width
            spacing: 14
            Rectangle {
                width: 72
                height: 72
                radius: 36
                color: Theme.lime
                ZmIcon {
                    anchors.centerIn: parent
                    name: page.credited ? "account_balance_wallet" : "check"
                    size: 36
                    color: Theme.ink
                }
            }
            Eyebrow {
                text: page.credited ? "BALANCE · 已入余额" : "ACTIVATED · 开通成功"
                color: Theme.moss
            }
            ZmText {
                width: parent.width
                text: page.credited ? "款项已存入余额" : "已开通"
                font: Theme.display(page.credited ? 38 : 60)
                color: Theme.moss
                heightFactor: 1.05
            }
            ZmText {
                visible: page.credited
                width: parent.width
                text: "套餐当时无法开通（例如主套餐已到期），金额已转入余额，可随时用余额重新购买。"
                color: Theme.greyInk
            }
            ZmText {
                objectName: "resultSummary"
                visible: !page.credited && text !== ""
                width: parent.width
                text: page.model ? page.model.summaryLine : ""
                font: Theme.base(12)
            }
            ZmText {
                text: "订单号 " + (page.model ? page.model.orderNo : "")
                font: Theme.base(12)
                color: Theme.greyInk
            }
        }
        Item {
            width: 1
            height: Math.max(0, (parent.height - middle.implicitHeight - homeButton.height - 24) / 2 - 28)
        }
        ZmFilledButton {
            id: homeButton
            objectName: "resultHome"
            width: parent.width
            text: page.credited ? "返回首页" : "开始连接"
            onClicked: page.model.goHome()
        }
    }
}
