import QtQuick
import Zomel.Theme

// Account data could not be loaded: a retry that discards the failed value.
Item {
    id: view

    signal retry()

    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        ZmIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "cloud_off"
            size: 40
            color: Theme.moss
        }
        ZmText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "暂时无法加载，请检查网络后重试"
        }
        ZmOutlinedButton {
            objectName: "reloadButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "重新加载"
            onClicked: view.retry()
        }
    }
}
