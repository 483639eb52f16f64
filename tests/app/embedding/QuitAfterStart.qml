import QtQuick

Rectangle {
    color: "#F5F0E6"
    Timer {
        running: true
        interval: 200
        onTriggered: Qt.quit()
    }
}
