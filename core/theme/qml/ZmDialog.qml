import QtQuick
import Zomel.Theme
import Zomel.Ui

// The frame of a standard dialog: paper, radius 32, a hairline in ink 18 %,
// the title in the display face, the message in grey ink, and the actions
// (buttons given as children) at the end of the last row. Open it through
// the overlay host; its content file declares `property var overlay`. Given
// less height than it needs, the message and body scroll under the title
// and the actions stay in view.
Rectangle {
    id: dialog

    property string title
    property string message
    default property alias actions: actionRow.data
    // Extra content between the message and the actions.
    property alias body: bodyHolder.data

    implicitWidth: 360
    implicitHeight: fit.implicitHeight
    // In the overlay layer the message and body scroll here, not the whole.
    OverlayContent.scrollsItself: true
    color: Theme.paper
    radius: 32
    border.width: 1
    border.color: Theme.ink18

    ZmFitColumn {
        id: fit
        anchors.fill: parent
        spacing: 14

        header: ZmText {
            width: parent.width
            visible: dialog.title.length > 0
            text: dialog.title
            font: Theme.display(26)
            heightFactor: 1.12
        }
        ZmText {
            width: parent.width
            visible: dialog.message.length > 0
            text: dialog.message
            font: Theme.base(15)
            color: Theme.greyInk
        }
        Item {
            id: bodyHolder
            width: parent.width
            height: childrenRect.height
            visible: children.length > 0
        }
        footer: Item {
            width: parent.width
            height: actionRow.implicitHeight
            Row {
                id: actionRow
                anchors.right: parent.right
                spacing: 8
            }
        }
    }
}
