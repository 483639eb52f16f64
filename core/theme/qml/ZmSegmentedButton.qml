import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Segments in one stadium: the selected one lime, the others clear; with
// `checkMark` the selected one also shows an ink check before its text. The
// end segments' fills and highlights take the stadium's round ends.
Item {
    id: root

    // Texts of the segments.
    property var segments: []
    property int currentIndex: 0
    property bool checkMark: false
    signal selected(int index)

    implicitWidth: row.implicitWidth
    implicitHeight: 40
    readonly property real radius: height / 2

    // A segment's shape: a stadium cut to the segment, so only the ends of
    // the whole are round.
    component SegmentShape: Item {
        id: shape
        property color color: "transparent"
        property bool first: false
        property bool last: false
        // A moss outline of the shape: the focus ring.
        property bool outline: false
        anchors.fill: parent
        clip: true
        Rectangle {
            readonly property bool rounded: shape.first || shape.last
            x: shape.first || !shape.last ? 0 : -root.radius
            width: shape.width + (rounded && !(shape.first && shape.last) ? root.radius : 0)
            height: shape.height
            radius: rounded ? root.radius : 0
            color: shape.color
            border.width: shape.outline ? 2 : 0
            border.color: Theme.moss
        }
    }

    Row {
        id: row
        anchors.fill: parent
        Repeater {
            model: root.segments
            delegate: T.Button {
                id: segment
                required property int index
                required property string modelData
                objectName: "segment" + index
                width: root.width / Math.max(1, root.segments.length)
                height: root.height
                focusPolicy: Qt.StrongFocus
                checked: index === root.currentIndex
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: root.selected(index)
                contentItem: ZmIconLabel {
                    iconName: "check"
                    iconShown: root.checkMark && segment.checked
                    iconSize: 16
                    iconObjectName: "segmentCheck"
                    text: segment.modelData
                    font: Theme.base(14, 600)
                    color: Theme.ink
                    spacing: 6
                    elides: true
                }
                background: Item {
                    SegmentShape {
                        objectName: "segmentFill"
                        first: segment.index === 0
                        last: segment.index === root.segments.length - 1
                        color: segment.checked ? Theme.lime : "transparent"
                    }
                    SegmentShape {
                        first: segment.index === 0
                        last: segment.index === root.segments.length - 1
                        color: segment.down ? Theme.ink10 : segment.hovered ? Theme.ink4 : "transparent"
                    }
                    SegmentShape {
                        objectName: "focusFrame"
                        first: segment.index === 0
                        last: segment.index === root.segments.length - 1
                        visible: segment.visualFocus
                        outline: true
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: Theme.ink18
    }
    // Dividers between segments.
    Repeater {
        model: Math.max(0, root.segments.length - 1)
        delegate: Rectangle {
            required property int index
            x: (index + 1) * root.width / root.segments.length
            width: 1
            height: root.height
            color: Theme.ink18
        }
    }
}
