import QtQuick
import Zomel.Theme

// The round connect button: a tap anywhere on it hands control to the page;
// it never changes the connection itself.
Item {
    id: ring

    property real size: 300
    property int status: 0
    property bool reduceMotion: false
    signal tapped()

    // disconnected, connecting, connected, reconnecting, disconnecting, error
    readonly property color stateColour: status === 5 ? Theme.signalRed
                                        : (status >= 1 && status <= 3) ? Theme.moss : Theme.bronze

    width: size
    height: size + 20
    scale: area.pressed ? 0.985 : 1.0
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.Button
    Accessible.name: "连接开关"
    Accessible.onPressAction: ring.tapped()

    Rectangle {
        width: ring.size - 4
        height: width
        x: 2
        y: 2
        radius: width / 2
        color: Theme.paper
        border.width: 3
        border.color: ring.stateColour
    }

    Rectangle {
        objectName: "ringPill"
        anchors.horizontalCenter: parent.horizontalCenter
        y: ring.size - 16
        height: pillText.implicitHeight + 12
        width: pillText.implicitWidth + 32
        radius: height / 2
        color: Theme.paper
        border.width: 1.6
        border.color: ring.stateColour
        ZmText {
            id: pillText
            anchors.centerIn: parent
            text: ring.status === 2 ? "轻触断开" : "轻触连接"
            color: ring.stateColour
            font: Theme.base(15, 700, 1.6)
            wrapMode: Text.NoWrap
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: ring.tapped()
    }
}
