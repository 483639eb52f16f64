import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Orders

// The exact amount, the receiving address when it may be trusted, the
// order's status and cancelling.
ZmPage {
    id: page

    required property PayModel model

    objectName: "payPage"

    ZmSpinner {
        objectName: "payLoading"
        visible: page.model && !page.model.ready
        anchors.centerIn: parent
    }

    // Back is offered from the start: an order that never loads must not
    // hold the user here. The title waits for the order.
    ZmAppBar {
        id: bar
        width: parent.width
        title: page.model && page.model.ready ? "USDT 付款" : ""
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    Flickable {
        objectName: "payList"
        visible: page.model && page.model.ready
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

            Rectangle {
                objectName: "payBanner"
                width: parent.width
                implicitHeight: bannerText.implicitHeight + 28
                radius: 14
                color: "transparent"
                border.width: 1
                border.color: page.model ? page.model.bannerColour : Theme.ink
                ZmText {
                    id: bannerText
                    x: 14
                    y: 14
                    width: parent.width - 28
                    text: page.model ? page.model.bannerText : ""
                    color: page.model ? page.model.bannerColour : Theme.ink
                }
            }

            ZmPanel {
                width: parent.width
                implicitHeight: amountColumn.implicitHeight + 2 * padding
                Column {
                    id: amountColumn
                    width: parent.width
                    spacing: 10
                    ZmText {
                        text: "到账数量必须等于"
                        color: Theme.greyInk
                    }
                    Row {
                        ZmText {
                            objectName: "amountHead"
                            text: page.model ? page.model.amountHead : ""
                            font: Theme.latin(36)
                        }
                        ZmText {
                            objectName: "amountTail"
                            text: page.model ? page.model.amountTail : ""
                            font: Theme.latin(36)
                            color: Theme.amber
                        }
                        ZmText {
                            text: "  USDT"
                            color: Theme.greyInk
                        }
                    }
                    ZmText {
                        width: parent.width
                        text: "尾数用于识别你的付款，请勿四舍五入。从交易所提币时，\"到账数量\"须等于此值（手续费另计）。"
                        font: Theme.base(12)
                        color: Theme.greyInk
                    }
                    ZmOutlinedButton {
                        objectName: "copyAmount"
                        iconName: "content_copy"
                        text: "复制金额"
                        onClicked: page.model.copyAmount()
                    }
                }
            }

            ZmPanel {
                width: parent.width
                implicitHeight: addressColumn.implicitHeight + 2 * padding
                Column {
                    id: addressColumn
                    width: parent.width
                    spacing: 12
                    Row {
                        spacing: 6
                        ZmText {
                            text: "收款地址 · " + (page.model ? page.model.networkLabel : "")
                            color: Theme.greyInk
                        }
                        ZmIcon {
                            objectName: "addressVerified"
                            visible: page.model && page.model.addressVerified
                            name: "verified"
                            size: 18
                            color: Theme.moss
                        }
                    }
                    ZmText {
                        objectName: "addressRefused"
                        visible: page.model && !page.model.addressShown
                        width: parent.width
                        text: "收款地址签名校验失败，为安全起见不展示地址。请不要向任何地址转账，更新 App 或联系客服。"
                        color: Theme.signalRed
                    }
                    Column {
                        visible: page.model && page.model.addressShown
                        width: parent.width
                        spacing: 12
                        Rectangle {
                            objectName: "addressQrBox"
                            width: 180
                            height: 180
                            radius: 14
                            color: "white"
                            border.width: 1
                            border.color: Theme.ink10
                            // The code paints its squares only, on this
                            // box's white.
                            QrCode {
                                objectName: "addressQr"
                                anchors.fill: parent
                                quietZone: 10
                                text: page.model && page.model.addressShown ? page.model.address : ""
                            }
                        }
                        ZmSelectableText {
                            objectName: "addressText"
                            width: parent.width
                            text: page.model && page.model.addressShown ? page.model.address : ""
                        }
                        ZmOutlinedButton {
                            objectName: "copyAddress"
                            iconName: "content_copy"
                            text: "复制地址"
                            onClicked: page.model.copyAddress()
                        }
                        ZmText {
                            width: parent.width
                            text: "仅支持 TRON 网络的 USDT（TRC20）。转错网络无法找回。"
                            color: Theme.signalRed
                        }
                        ZmText {
                            objectName: "unsignedWarning"
                            visible: page.model && page.model.unsignedWarning
                            width: parent.width
                            text: "此收款地址没有附带签名证明。付款前请通过官方渠道（官网或官方客服）核对地址，确认一致后再转账。"
                            color: Theme.amber
                        }
                    }
                }
            }

            ZmText {
                text: "订单号 " + (page.model ? page.model.orderNo : "")
                font: Theme.base(12)
                color: Theme.greyInk
            }
            ZmText {
                objectName: "payError"
                visible: page.model && page.model.errorText !== ""
                width: parent.width
                text: page.model ? page.model.errorText : ""
                color: Theme.signalRed
            }
            ZmTextButton {
                objectName: "cancelOrder"
                visible: page.model && page.model.pending
                enabled: page.model && !page.model.cancelling
                text: page.model && page.model.cancelling ? "正在取消…" : "取消订单"
                onClicked: page.model.cancel()
            }
        }
    }
}
