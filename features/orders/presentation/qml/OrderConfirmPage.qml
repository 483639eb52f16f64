import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Orders

// The quote of the chosen plan, the pay method and the creation of the order.
ZmPage {
    id: page

    required property OrderConfirmModel model

    objectName: "orderConfirmPage"

    readonly property var quote: model ? model.quote : ({})

    ZmAppBar {
        id: bar
        width: parent.width
        title: "确认订单"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    ZmSpinner {
        objectName: "quoteLoading"
        visible: page.model && !page.model.hasQuote && page.model.busy
        anchors.centerIn: parent
    }
    ZmText {
        objectName: "quoteError"
        visible: page.model && !page.model.hasQuote && !page.model.busy
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        text: page.model ? page.model.errorText : ""
        color: Theme.signalRed
    }

    Flickable {
        objectName: "quoteList"
        visible: page.model && page.model.hasQuote
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 20
            y: 12
            width: parent.width - 40
            spacing: 16

            ZmPanel {
                width: parent.width
                implicitHeight: head.implicitHeight + 2 * padding
                Column {
                    id: head
                    width: parent.width
                    spacing: 8
                    ZmText {
                        width: parent.width
                        text: page.quote.name || ""
                        font: Theme.display(30)
                    }
                    ZmText {
                        width: parent.width
                        text: page.quote.change || ""
                        font: Theme.base(12)
                        color: Theme.greyInk
                    }
                    ZmText {
                        visible: (page.quote.expiry || "") !== ""
                        width: parent.width
                        text: "新的到期时间：" + (page.quote.expiry || "")
                        font: Theme.base(12)
                    }
                }
            }

            ZmPanel {
                width: parent.width
                implicitHeight: amount.implicitHeight + 2 * padding
                Column {
                    id: amount
                    width: parent.width
                    spacing: 10
                    Item {
                        objectName: "amountRow"
                        width: parent.width
                        height: 40
                        ZmText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "应付金额"
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            ZmText {
                                objectName: "amountText"
                                text: page.quote.amount || ""
                                font: Theme.latin(22)
                            }
                            ZmIcon {
                                name: page.model && page.model.linesExpanded ? "expand_less" : "expand_more"
                            }
                        }
                        ZmTapArea {
                            label: "应付金额"
                            radius: 12
                            frameInset: -6
                            onTapped: page.model.toggleLines()
                        }
                    }
                    Repeater {
                        model: page.model && page.model.linesExpanded ? (page.quote.lines || []) : []
                        Item {
                            id: quoteLine
                            required property var modelData
                            required property int index
                            width: parent.width
                            height: 24
                            // A long label is cut short before the amount.
                            ZmText {
                                objectName: "quoteLineLabel" + quoteLine.index
                                width: Math.min(implicitWidth, parent.width - lineAmount.width - 12)
                                text: quoteLine.modelData.label
                                color: Theme.greyInk
                                wrapMode: Text.NoWrap
                                elide: Text.ElideRight
                            }
                            ZmText {
                                id: lineAmount
                                anchors.right: parent.right
                                text: quoteLine.modelData.amount
                                wrapMode: Text.NoWrap
                            }
                        }
                    }
                    ZmText {
                        width: parent.width
                        text: "USDT 付款时会在此基础上加一个唯一尾数用于识别，下一页会显示准确的到账数量。"
                        font: Theme.base(12)
                        color: Theme.greyInk
                    }
                }
            }

            ZmText {
                text: "支付方式"
                font: Theme.base(12, 700)
                color: Theme.greyInk
            }
            PayOption {
                objectName: "payUsdt"
                width: parent.width
                title: "USDT（TRC20）"
                subtitle: "链上转账，到账后自动开通"
                selected: page.model && page.model.payMethod === "USDT_TRC20"
                onTapped: page.model.selectMethod("USDT_TRC20")
            }
            PayOption {
                objectName: "payBalance"
                width: parent.width
                title: "余额支付"
                subtitle: page.quote.balance || ""
                selected: page.model && page.model.payMethod === "BALANCE"
                enabled: page.quote.balanceEnabled === true
                onTapped: page.model.selectMethod("BALANCE")
            }
            ZmText {
                objectName: "submitError"
                visible: page.model && page.model.errorText !== ""
                width: parent.width
                text: page.model ? page.model.errorText : ""
                color: Theme.signalRed
            }
            ZmFilledButton {
                objectName: "submitOrder"
                width: parent.width
                text: page.model ? page.model.submitText : ""
                enabled: page.model && !page.model.busy
                onClicked: page.model.submit()
            }
        }
    }
}
