import QtQuick
import Zomel.App
import Zomel.Theme

// Makes the phone-shaped interface usable in a desktop window: the content
// lives in a centred column at most 480 wide; the margins show the surround.
Item {
    id: frame

    default property alias content: column.data
    readonly property var metrics: FrameMetrics.layout(width, height)
    readonly property alias column: column

    clip: true

    Surround {
        anchors.fill: parent
        side: frame.metrics.side
        columnWidth: frame.metrics.width
        metrics: frame.metrics
    }
    Item {
        id: column
        objectName: "contentColumn"
        x: (frame.width - width) / 2
        y: (frame.height - height) / 2
        width: frame.metrics.width
        height: frame.metrics.height
        clip: true
    }
    Rectangle {
        objectName: "leftEdge"
        visible: frame.metrics.edgeLines
        x: column.x
        y: column.y
        width: 1
        height: column.height
        color: Theme.ink18
    }
    Rectangle {
        objectName: "rightEdge"
        visible: frame.metrics.edgeLines
        x: column.x + column.width - 1
        y: column.y
        width: 1
        height: column.height
        color: Theme.ink18
    }
}
