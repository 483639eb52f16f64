import QtQuick
import Zomel.Theme

// A question with two answers: closes with true for the confirming one and
// false for the other; dismissing it gives no result.
Rectangle {
    id: dialog

    property var overlay
    property string title
    property string text
    property string cancelText
    property string confirmText

    implicitWidth: 340
    implicitHeight: column.implicitHeight + 48
    radius: 28
    color: Theme.paper

    Column {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 16

        ZmText {
            width: parent.width
            text: dialog.title
            textStyle: "titleLarge"
        }
        ZmText {
            objectName: "confirmDialogText"
            width: parent.width
            text: dialog.text
            color: Theme.greyInk
        }
        Row {
            anchors.right: parent.right
            spacing: 8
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
    }
}
