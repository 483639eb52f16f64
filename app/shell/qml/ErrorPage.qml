import QtQuick
import QtQuick.Templates
import Zomel.Theme
import Zomel.Ui

// Stands in for a page that could not be built.
ZmPage {
    id: page

    property string message

    objectName: "errorPage"

    ZmAppBar {
        width: parent.width
        showBack: page.StackView.index > 0
        onBack: Nav.pop()
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12
        ZmIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error_outline"
            size: 40
            color: Theme.signalRed
        }
        ZmText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "页面出错"
            textStyle: "titleLarge"
        }
        ZmText {
            objectName: "errorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.message
            textStyle: "bodySmall"
        }
    }
}
