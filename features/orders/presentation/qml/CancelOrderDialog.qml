import QtQuick
import Zomel.Theme

// Asks before cancelling an order that may already have been paid.
ZmDialog {
    property var overlay

    objectName: "cancelOrderDialog"
    title: "取消订单？"
    message: "如果你已经转账，请不要取消；到账后会自动开通。"

    ZmTextButton {
        objectName: "cancelOrderBack"
        text: "返回"
        onClicked: overlay.close(false)
    }
    ZmTextButton {
        objectName: "cancelOrderConfirm"
        text: "确认取消"
        textColor: Theme.signalRed
        onClicked: overlay.close(true)
    }
}
