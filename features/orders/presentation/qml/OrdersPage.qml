import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Orders

// The account's most recent orders.
ZmPage {
    id: page

    required property OrdersModel model

    objectName: "ordersPage"

    readonly property var orders: model ? model.orders : null

    ZmAppBar {
        id: bar
        width: parent.width
        title: "订单记录"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    // Also while a reload after an error runs: the error is kept until the
    // new answer, and nothing else would show.
    ZmSpinner {
        objectName: "ordersLoading"
        visible: page.orders && page.orders.loading && !page.orders.hasValue
        anchors.centerIn: parent
    }
    ZmText {
        objectName: "ordersError"
        visible: page.orders && page.orders.hasError && !page.orders.loading
        anchors.centerIn: parent
        text: "无法加载订单"
        color: Theme.signalRed
    }
    ZmText {
        objectName: "ordersEmpty"
        visible: page.orders && page.orders.hasValue && page.orders.value.length === 0
        anchors.centerIn: parent
        text: "还没有订单"
        font: Theme.base(12)
        color: Theme.greyInk
    }

    RefreshList {
        objectName: "ordersList"
        visible: page.orders && page.orders.hasValue && page.orders.value.length > 0
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        refresh: page.model ? page.model.refresh : null
        model: page.orders && page.orders.hasValue ? page.orders.value : []
        spacing: 10
        topMargin: 12
        bottomMargin: 24
        delegate: Rectangle {
            required property var modelData
            objectName: "orderTile_" + modelData.orderNo
            x: 20
            width: ListView.view.width - 40
            implicitHeight: Math.max(texts.implicitHeight, side.implicitHeight) + 32
            radius: 24
            color: Theme.paper
            border.width: 1
            border.color: Theme.ink10
            Column {
                id: texts
                x: 16
                y: 16
                width: parent.width - 32 - side.width - 12
                spacing: 4
                ZmText {
                    width: parent.width
                    text: modelData.title
                    font: Theme.base(16, 700)
                }
                ZmText {
                    width: parent.width
                    text: modelData.subtitle
                    font: Theme.base(12)
                    color: Theme.greyInk
                }
            }
            Column {
                id: side
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 16
                ZmText {
                    anchors.right: parent.right
                    text: modelData.amount
                    font: Theme.latin(14, 500)
                }
                ZmText {
                    anchors.right: parent.right
                    text: modelData.status
                    font: Theme.base(12)
                    color: modelData.colour
                }
            }
            ZmTapArea {
                visible: modelData.opens
                label: modelData.title || ""
                onTapped: page.model.openOrder(modelData.orderNo)
            }
        }
    }
}
