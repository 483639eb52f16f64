import QtQuick
import Zomel.Theme

// Asks before this device signs out.
ZmDialog {
    property var overlay
    property string confirmText

    objectName: "signOutDialog"
    title: "退出当前账户？"

    ZmTextButton {
        objectName: "keepSignedIn"
        text: "暂不退出"
        onClicked: overlay.close(false)
    }
    ZmTextButton {
        objectName: "confirmSignOut"
        text: confirmText
        onClicked: overlay.close(true)
    }
}
