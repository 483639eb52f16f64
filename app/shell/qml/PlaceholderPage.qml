import QtQuick
import QtQuick.Templates
import Zomel.Theme
import Zomel.Ui

// Stands for a screen that is not built yet.
ZmPage {
    id: page

    property string name
    property string location

    objectName: "placeholder:" + name

    ZmAppBar {
        id: bar
        width: parent.width
        title: page.name
        showBack: page.StackView.index > 0
        onBack: Nav.pop()
    }
    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8
        ZmText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "页面建设中"
            textStyle: "titleLarge"
        }
        ZmText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.location
            textStyle: "bodySmall"
        }
    }
}
