import QtQuick
import Zomel.Theme
import Zomel.Ui
import Zomel.App

// Draws the overlay host's dialogs, bottom sheets and snack messages over the
// pages of the content column. Content components declare `property var
// overlay` and get the entry there, with the properties they were opened with.
// The top dialog or sheet holds the keyboard: it takes the focus as it opens,
// Tab goes round its controls only, and the focus goes back to where it was
// when it closes.
Item {
    id: overlayLayer

    property var host: Overlays

    // Dialogs keep 40 beside and 24 above and below them; a sheet leaves the
    // top tenth of the column free.
    readonly property real dialogSideMargin: 40
    readonly property real dialogMargin: 24
    readonly property real sheetTopMargin: Math.round(height * 0.1)

    Repeater {
        id: slots

        // Rows are inserted and removed one at a time, so an entry's item
        // lives as long as the entry.
        model: overlayLayer.host ? overlayLayer.host.entries : null
        delegate: ModalScope {
            id: slot

            required property var entry
            required property int index
            readonly property bool sheet: entry.kind === OverlayEntry.Sheet
            property real shown: 0
            // The content lays out its own scrolling part (its buttons stay in
            // view); any other content scrolls as a whole.
            readonly property bool selfScrolling: content.item !== null && content.item.OverlayContent.scrollsItself
            // The content's implicit size, which the loader takes over.
            readonly property real contentNeed: content.implicitHeight
            readonly property real maxHeight: slot.sheet ? overlayLayer.height - overlayLayer.sheetTopMargin
                                                         : overlayLayer.height - 2 * overlayLayer.dialogMargin

            width: overlayLayer.width
            height: overlayLayer.height
            z: index
            holding: index === slots.count - 1
            Component.onCompleted: {
                content.setSource(entry.source, Object.assign({ "overlay": entry }, entry.properties));
                shown = 1;
                if (holding)
                    takeFocus();
            }
            Behavior on shown {
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }

            Connections {
                target: slot.entry
                function onOpenChanged() {
                    if (!slot.entry.open)
                        slot.giveBack();
                }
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

            Item {
                id: frame

                readonly property real dragOffset: slot.sheet && slot.entry.dismissible && drag.active
                                                   ? Math.max(0, drag.translation.y) : 0

                objectName: slot.sheet ? "sheetFrame" : "dialogFrame"
                x: slot.sheet ? 0 : (overlayLayer.width - width) / 2
                y: slot.sheet ? overlayLayer.height - height * slot.shown + dragOffset : (overlayLayer.height - height) / 2
                width: slot.sheet ? overlayLayer.width
                                  : Math.min(overlayLayer.width - 2 * overlayLayer.dialogSideMargin,
                                             content.implicitWidth)
                height: Math.max(0, Math.min(slot.maxHeight, handle.height + slot.contentNeed))
                opacity: slot.sheet ? 1 : slot.shown

                // A sheet: paper with rounded top corners and square bottom
                // ones, drawn as a rounded shape cut off below the frame.
                Item {
                    visible: slot.sheet
                    anchors.fill: parent
                    clip: true
                    Rectangle {
                        width: parent.width
                        height: parent.height + 33
                        radius: 32
                        color: Theme.paper
                        border.width: 1
                        border.color: Theme.ink18
                    }
                }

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
                Flickable {
                    id: scroller
                    objectName: "overlayScroll"
                    y: handle.height
                    width: parent.width
                    height: parent.height - handle.height
                    contentWidth: width
                    contentHeight: content.height
                    interactive: contentHeight > height + 0.5
                    boundsBehavior: Flickable.StopAtBounds
                    // Inside the sheet's top corners only content below the
                    // handle is cut, where the paper is square.
                    clip: slot.sheet || interactive

                    Loader {
                        id: content
                        width: scroller.width
                        height: slot.selfScrolling ? scroller.height : slot.contentNeed
                    }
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
        // Made while the bar shows, fading out included: a hidden text is
        // still laid out, and opens its face at its size.
        Loader {
            id: snackText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            active: snackBar.visible
            sourceComponent: ZmText {
                objectName: "snackText"
                text: overlayLayer.host ? overlayLayer.host.snackText : ""
                font: Theme.base(14, 600)
                color: Theme.sand
            }
        }
    }
}
