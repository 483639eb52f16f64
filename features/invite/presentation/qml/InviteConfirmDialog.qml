import QtQuick
import Zomel.Theme

// Confirms the bind: closes with true for "确认绑定" and false for
// "再检查一下"; dismissing it gives no result.
ZmDialog {
    id: dialog

    property var overlay
    property string text
    property string cancelText
    property string confirmText

    objectName: "confirmDialog"
    message: text

    ZmTextButton {
        objectName: "confirmDialogCancel"
        text: dialog.cancelText
        onClicked: dialog.overlay.close(false)
    }
    ZmTextButton {
        objectName: "confirmDialogConfirm"
        text: dialog.confirmText
        onClicked: dialog.overlay.close(true)
    }
}
