import QtQuick
import Zomel.Views

// The painted page background (its own cached layer) under the child.
Item {
    id: backdrop

    property real level: 0.5
    property real glow: 1
    default property alias content: holder.data

    TideBackdropPainting {
        objectName: "tideBackdrop"
        anchors.fill: parent
        level: backdrop.level
        glow: backdrop.glow
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
