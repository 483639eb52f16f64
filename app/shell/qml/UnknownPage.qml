import QtQuick
import Zomel.Theme

// A location that matches no route.
ZmPage {
    property string location

    objectName: "unknownPage"

    ZmText {
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        text: "页面不存在：" + parent.location
    }
}
