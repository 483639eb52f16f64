import QtQuick
import Zomel.Views

// The painted page background (its own cached layer) under the child.
Item {
    property real level: 0.5
    property real glow: 1
    default property alias content: holder.data

    TideBackdropPainting {
        objectName: "tideBackdrop"
        anchors.fill: parent
        level: parent.level
        glow: parent.glow
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
