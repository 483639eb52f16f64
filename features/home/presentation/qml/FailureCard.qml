import QtQuick
import Zomel.Theme

// The last failure of a connect, with the ways to try again.
Rectangle {
    id: card

    property string message
    property bool support: false
    signal retry()
    signal changeLine()
    signal contactSupport()

    radius: 20
    color: Qt.rgba(Theme.signalRed.r, Theme.signalRed.g, Theme.signalRed.b, 0.08)
    border.color: Qt.rgba(Theme.signalRed.r, Theme.signalRed.g, Theme.signalRed.b, 0.45)
    implicitHeight: content.implicitHeight + 32

    Column {
        id: content
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12
        ZmText {
            objectName: "failureText"
            width: parent.width
            text: card.message
            color: Theme.signalRed
        }
        Row {
            spacing: 10
            ZmOutlinedButton {
                objectName: "failureRetry"
                width: (content.width - 10) / 2
                text: "重试"
                onClicked: card.retry()
            }
            ZmOutlinedButton {
                objectName: "failureChangeLine"
                width: (content.width - 10) / 2
                text: "换线路"
                onClicked: card.changeLine()
            }
        }
        ZmTextButton {
            objectName: "failureSupport"
            visible: card.support
            text: "联系客服"
            onClicked: card.contactSupport()
        }
    }
}
