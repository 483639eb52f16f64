import QtQuick

// A window that stays until the launcher is told to stop.
Rectangle {
    color: "#F5F0E6"
    Rectangle {
        x: 20
        y: 20
        width: 120
        height: 60
        color: "#14201C"
    }
}
