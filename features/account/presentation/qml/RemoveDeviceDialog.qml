import QtQuick
import Zomel.Theme

// Asks before another device is signed out of the account.
ZmDialog {
    property var overlay

    objectName: "removeDeviceDialog"
    title: "移除这台设备？"

    ZmTextButton {
        objectName: "cancelRemoval"
        text: "取消"
        onClicked: overlay.close(false)
    }
    ZmTextButton {
        objectName: "confirmRemoval"
        text: "确认移除"
        textColor: Theme.signalRed
        onClicked: overlay.close(true)
    }
}
