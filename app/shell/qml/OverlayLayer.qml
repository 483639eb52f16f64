import QtQuick
import Zomel.Theme
import Zomel.Ui

// Draws the overlay host's dialogs, bottom sheets and snack messages over the
// pages of the content column. Content components declare `property var
// overlay` and get the entry there, with the properties they were opened with.
Item {
    id: overlayLayer

    property var host: Overlays

    Repeater {
        model: overlayLayer.host ? overlayLayer.host.entries : []
        delegate: Item {
            id: slot

            required property var modelData
            required property int index
            readonly property var entry: modelData
            readonly property bool sheet: entry.kind === 1
            property real shown: 0

            width: overlayLayer.width
            height: overlayLayer.height
            z: index
            Component.onCompleted: {
                content.setSource(entry.source, Object.assign({ "overlay": entry }, entry.properties));
                shown = 1;
            }
            Behavior on shown {
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }

            Connections {
                target: slot.entry
                function onPropertiesChanged() {
                    const values = slot.entry.properties;
                    for (const key in values)
                        if (content.item && content.item[key] !== values[key])
                            content.item[key] = values[key];
                }
            }

            Rectangle {
                objectName: slot.sheet ? "sheetBarrier" : "dialogBarrier"
                anchors.fill: parent
                color: "#8A000000"
                opacity: slot.shown
                MouseArea {
                    anchors.fill: parent
                    // Holds the pointer too: the page below shows no hover
                    // or hints through the barrier.
                    hoverEnabled: true
                    onClicked: slot.entry.dismiss()
                }
            }

            Rectangle {
                id: frame

                readonly property real dragOffset: slot.sheet && slot.entry.dismissible && drag.active
                                                   ? Math.max(0, drag.translation.y) : 0

                objectName: slot.sheet ? "sheetFrame" : "dialogFrame"
                x: slot.sheet ? 0 : (overlayLayer.width - width) / 2
                y: slot.sheet ? overlayLayer.height - height * slot.shown + dragOffset : (overlayLayer.height - height) / 2
                width: slot.sheet ? overlayLayer.width : Math.min(overlayLayer.width - 80, content.item ? content.item.implicitWidth : 0)
                height: slot.sheet ? Math.min(overlayLayer.height * 0.9, handle.height + (content.item ? content.item.implicitHeight : 0))
                                   : (content.item ? content.item.implicitHeight : 0)
                opacity: slot.sheet ? 1 : slot.shown
                color: slot.sheet ? Theme.paper : "transparent"
                radius: slot.sheet ? 32 : 0
                border.width: slot.sheet ? 1 : 0
                border.color: Theme.ink18
                clip: slot.sheet

                // Swallows taps so they do not reach the barrier.
                MouseArea {
                    anchors.fill: parent
                }
                DragHandler {
                    id: drag
                    target: null
                    enabled: slot.sheet
                    xAxis.enabled: false
                    onActiveChanged: {
                        if (!active && translation.y > frame.height / 3)
                            slot.entry.dismiss();
                    }
                }
                // The bottom corners of a sheet stay square.
                Rectangle {
                    visible: slot.sheet
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 32
                    color: Theme.paper
                    Rectangle {
                        anchors.left: parent.left
                        width: 1
                        height: parent.height
                        color: Theme.ink18
                    }
                    Rectangle {
                        anchors.right: parent.right
                        width: 1
                        height: parent.height
                        color: Theme.ink18
                    }
                }
                Item {
                    id: handle
                    width: parent.width
                    height: slot.sheet && slot.entry.dragHandle ? 28 : 0
                    Rectangle {
                        objectName: "sheetHandle"
                        visible: parent.height > 0
                        anchors.centerIn: parent
                        width: 44
                        height: 4
                        radius: 2
                        color: Theme.tideGreen40
                    }
                }
                Loader {
                    id: content
                    y: handle.height
                    width: parent.width
                    height: item ? item.implicitHeight : 0
                }
            }
        }
    }

    Rectangle {
        id: snackBar
        objectName: "snackBar"
        z: 1000
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: snackText.implicitHeight + 28
        radius: 18
        color: Theme.deepSea
        visible: opacity > 0
        opacity: overlayLayer.host && overlayLayer.host.snackShown ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 180
            }
        }
        ZmText {
            id: snackText
            objectName: "snackText"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: overlayLayer.host ? overlayLayer.host.snackText : ""
            font: Theme.base(14, 600)
            color: Theme.sand
        }
    }
}
