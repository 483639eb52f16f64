import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.Views
import Zomel.Ledger

// The balance movements or the entitlement changes, page by page.
ZmPage {
    id: page

    required property LedgerModel model

    objectName: "ledgerPage"

    ZmAppBar {
        id: bar
        width: parent.width
        title: "账户账单"
        showBack: Nav.canPop
        onBack: Nav.pop()
    }

    ZmSegmentedButton {
        id: segments
        objectName: "ledgerSegments"
        anchors.top: bar.bottom
        x: 24
        width: parent.width - 48
        segments: ["余额流水", "权益记录"]
        checkMark: true
        currentIndex: page.model && page.model.entitlements ? 1 : 0
        onSelected: index => page.model.select(index === 1)
    }

    RefreshList {
        id: list
        objectName: "ledgerList"
        anchors.top: segments.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        width: parent.width
        refresh: page.model ? page.model.refresh : null
        model: page.model ? page.model.entries : []
        spacing: 12
        topMargin: 12
        bottomMargin: 24

        delegate: Rectangle {
            required property var modelData
            objectName: "ledger-entry-" + modelData.id
            x: 24
            width: list.width - 48
            height: entryColumn.implicitHeight
            radius: 24
            color: Theme.paper
            border.width: 1
            border.color: Theme.ink10
            Column {
                id: entryColumn
                width: parent.width
                padding: 20
                spacing: 6
                ZmText {
                    width: parent.width - 40
                    text: modelData.label
                    textStyle: "titleMedium"
                }
                ZmText {
                    width: parent.width - 40
                    text: modelData.value
                    font: Theme.latin(22, 800)
                    color: Theme.ink
                }
                ZmText {
                    width: parent.width - 40
                    text: modelData.time
                    textStyle: "bodySmall"
                }
                ZmText {
                    width: parent.width - 40
                    visible: modelData.note.length > 0
                    text: modelData.note
                }
            }
        }

        list.footer: Item {
            readonly property var m: page.model
            x: 24
            width: list.width - 48
            height: footerColumn.implicitHeight + 12
            Column {
                id: footerColumn
                y: 12
                width: parent.width
                ZmSpinner {
                    objectName: "ledgerLoading"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: m.loading
                    running: visible
                }
                ZmTextButton {
                    objectName: "ledgerRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !m.loading && m.errorText.length > 0
                    text: m.errorText
                    onClicked: m.retry()
                }
                ZmText {
                    objectName: "ledgerEmpty"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    visible: !m.loading && m.errorText.length === 0 && m.entries.length === 0
                    text: "暂无记录"
                    color: Theme.greyInk
                }
                ZmText {
                    objectName: "ledgerEnd"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    visible: !m.loading && m.errorText.length === 0 && m.entries.length > 0 && !m.hasMore
                    text: "已显示全部记录"
                    color: Theme.greyInk
                }
                ZmTextButton {
                    objectName: "ledgerMore"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !m.loading && m.errorText.length === 0 && m.entries.length > 0 && m.hasMore
                    text: "加载更多"
                    onClicked: m.load(false)
                }
            }
        }
    }
}
