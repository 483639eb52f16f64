import QtQuick
import Zomel.Theme
import Zomel.Views

// The first page: stands while the stored session is read.
ZmPage {
    objectName: "splash"

    TideBackdrop {
        anchors.fill: parent
        level: 0.64
        glow: 1

        Column {
            anchors.centerIn: parent
            spacing: 0
            BrandMark {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 84
            }
            Item { width: 1; height: 18 }
            ZmText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "ZomelVPN"
                font: Theme.display(44)
                heightFactor: 1.12
                wrapMode: Text.NoWrap
            }
            Item { width: 1; height: 6 }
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
}
