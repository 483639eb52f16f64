import QtQuick
import QtQuick.Templates as T
import Zomel.Theme

// Segments in one stadium: the selected one lime, the others clear; with
// `checkMark` the selected one also shows an ink check before its text.
Rectangle {
    id: root

    // Texts of the segments.
    property var segments: []
    property int currentIndex: 0
    property bool checkMark: false
    signal selected(int index)

    implicitWidth: row.implicitWidth
    implicitHeight: 40
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: Theme.ink18
    clip: true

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
                onClicked: root.selected(index)
                contentItem: Item {
                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 6
                        ZmIcon {
                            id: check
                            objectName: "segmentCheck"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.checkMark && segment.checked
                            name: "check"
                            size: 16
                            color: Theme.ink
                        }
                        ZmText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth,
                                            segment.availableWidth - (check.visible ? check.width + content.spacing : 0))
                            text: segment.modelData
                            font: Theme.base(14, 600)
                            color: Theme.ink
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                            lineHeightMode: Text.ProportionalHeight
                            lineHeight: 1
                        }
                    }
                }
                background: Rectangle {
                    color: segment.checked ? Theme.lime : "transparent"
                    ZmPressHighlight {
                        pressed: segment.down
                        hovered: segment.hovered
                    }
                }
            }
        }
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
