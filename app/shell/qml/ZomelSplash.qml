import QtQuick
import Zomel.Theme

// Route "/": stands while the stored session is read.
ZmPage {
    objectName: "splash"

    Column {
        anchors.centerIn: parent
        spacing: 0
        ZmText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "ZomelVPN"
            font: Theme.display(44)
            heightFactor: 1.12
            wrapMode: Text.NoWrap
        }
        ZmText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "ZOMEL VPN · 为Zomel社区而生"
            font: Theme.eyebrow()
            color: Theme.greyInk
            heightFactor: 1.2
            wrapMode: Text.NoWrap
        }
    }
}
